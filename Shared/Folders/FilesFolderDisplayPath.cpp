/*
 * Turns a folder into text fit for display: a provider, a folder name and breadcrumbs that leave
 * out system directories. The live route reads node values through a NodeReader, classifies the
 * provider from them, walks up the parents to collect names and joins those. The cached route,
 * cachedPresentation, reads no folder; it rebuilds the result from stored strings with the same
 * stripping and joining helpers. In both, the provider must be known first, because its names are
 * stripped from the front of the breadcrumb and its title can head the summary.
 */
#include "Shared/Folders/FilesFolderDisplayPath.hpp"

#include <array>
#include <set>
#include <system_error>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Text/StringCatalog.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::FilesFolderDisplayPath {

namespace fs = std::filesystem;
using Kind = FilesStorageProvider::Kind;

namespace {

// Bounds a walk whose names are mostly omitted and so do not reach maxComponents.
constexpr std::size_t maxWalkNodes = 16;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Works on the text alone, so symbolic links are not resolved. walk compares these strings to spot
// repeated nodes and the volume, so paths must pass through here first: "/a/b/../c/" becomes
// "/a/c", and "/" keeps its only slash.
std::string standardized(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string lastComponent(const std::string& path) {
  if (path == "/") return "/";
  return fs::path(path).filename().string();
}

// Compares the whole label, trimmed and without regard to case: " Dropbox " is recognized,
// "Dropbox backup" is not.
std::optional<FilesStorageProvider> recognizedBrand(const std::optional<std::string>& label) {
  if (!label) return std::nullopt;
  const std::string t = lowercased(trimmingWhitespaceAndNewlines(*label));
  if (t == "dropbox") return FilesStorageProvider::of(Kind::dropbox);
  if (t == "google drive") return FilesStorageProvider::of(Kind::googleDrive);
  if (t == "onedrive" || t == "one drive" || t == "microsoft onedrive")
    return FilesStorageProvider::of(Kind::oneDrive);
  if (t == "icloud drive" || t == "icloud") return FilesStorageProvider::of(Kind::iCloudDrive);
  if (t == "sharepoint" || t == "microsoft sharepoint") return FilesStorageProvider::of(Kind::sharePoint);
  return std::nullopt;
}

bool isAppleCloudDocsProvider(const std::optional<std::string>& domain) {
  if (!domain) return false;
  const std::string d = lowercased(*domain);
  return contains(d, "com.apple.clouddocs") || (d.starts_with("com.apple.") && contains(d, "clouddocs"));
}

bool isAppleLocalFileProvider(const std::optional<std::string>& domain) {
  if (!domain) return false;
  const std::string d = lowercased(*domain);
  return contains(d, "com.apple.fileprovider.localstorage") || contains(d, "com.apple.documentsanddata");
}

// A non-empty domain without "com.apple." in it counts, even a bare UUID, from which no brand can
// be read.
bool isThirdPartyFileProvider(const std::optional<std::string>& domain) {
  return domain && !domain->empty() && !contains(lowercased(*domain), "com.apple.");
}

// Looks for a brand among the dot-separated parts of the domain, last part first. In
// "com.example.googledrive.provider", "provider" matches nothing and "googledrive" then gives
// Google Drive. A UUID or a path-like text is turned away before the split.
std::optional<FilesStorageProvider> recognizedBrandFromFileProviderDomain(
    const std::optional<std::string>& domain) {
  if (!domain || domain->empty()) return std::nullopt;
  if (UUID::parse(*domain)) return std::nullopt;
  if (looksLikeInternalPOSIXPath(*domain)) return std::nullopt;
  if (isAppleCloudDocsProvider(domain)) return FilesStorageProvider::of(Kind::iCloudDrive);
  if (isAppleLocalFileProvider(domain)) return std::nullopt;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= domain->size()) {
    const std::size_t dot = domain->find('.', start);
    const std::size_t end = dot == std::string::npos ? domain->size() : dot;
    if (end > start) pieces.push_back(domain->substr(start, end - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (auto brand = recognizedBrand(*it)) return brand;
    const std::string lower = lowercased(*it);
    if (lower == "googledrive" || lower == "google-drive") return FilesStorageProvider::of(Kind::googleDrive);
    if (lower == "onedrive") return FilesStorageProvider::of(Kind::oneDrive);
  }
  return std::nullopt;
}

std::optional<std::string> fileProviderDomainIdentifier(const NodeValues& values) {
  if (!values.fileProviderDomain) return std::nullopt;
  std::string trimmed = trimmingWhitespaceAndNewlines(*values.fileProviderDomain);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// A usable label: present, not blank, not omitted and not an internal path.
std::optional<std::string> usableLabel(const std::optional<std::string>& label) {
  if (!label) return std::nullopt;
  std::string t = trimmingWhitespaceAndNewlines(*label);
  if (t.empty() || shouldOmitVolumeLabel(t) || looksLikeInternalPOSIXPath(t)) return std::nullopt;
  return t;
}

std::optional<std::string> usableProviderLabel(const NodeValues& values) {
  if (auto label = usableLabel(values.ubiquitousContainerName)) return label;
  return usableLabel(values.volumeLocalizedName);
}

bool shouldOmitComponent(std::string_view name) {
  return shouldOmitVolumeLabel(trimmingWhitespaceAndNewlines(name));
}

std::string sanitizedLeafName(const fs::path& folder, const StringCatalog& catalog, const NodeReader& read) {
  const std::string path = standardized(folder);
  std::optional<std::string> name = read(path).localizedName;
  if (!name) name = lastComponent(path);
  const std::string t = trimmingWhitespaceAndNewlines(*name);
  if (!t.empty() && !isStructuralPathComponent(t) && !looksLikeInternalPOSIXPath(t)) return t;
  return catalog.text("destination.folder");
}

// Removes at most one leading name, so a real folder named like the provider survives: stripping
// "Dropbox" from Dropbox, Dropbox, Jobs leaves Dropbox, Jobs.
std::vector<std::string> stripPrefix(std::vector<std::string> names, const std::vector<std::string>& strip) {
  if (names.empty()) return names;
  for (const auto& candidate : strip) {
    if (equalsCaseInsensitive(names.front(), candidate)) {
      names.erase(names.begin());
      break;
    }
  }
  return names;
}

// Only exactly equal neighbours merge: A, A, B, A becomes A, B, A.
std::vector<std::string> collapsed(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& name : names) {
    if (name.empty()) continue;
    if (!out.empty() && out.back() == name) continue;
    out.push_back(name);
  }
  return out;
}

// Climbs from the folder towards its volume and puts each name in front, so the result reads from
// the outermost folder to the innermost. An omitted name uses up a visit but no place among
// maxComponents. The volume's label is added after that limit, so the result can hold one name
// more; rowBreadcrumb cuts it back, displayComponents does not.
std::vector<std::string> walk(const fs::path& folder, const FilesStorageProvider& provider,
                              const StringCatalog& catalog, const NodeReader& read) {
  std::string node = standardized(folder);
  std::set<std::string> visited;
  std::vector<std::string> names;
  const std::optional<std::string> volumeName = usableLabel(read(node).volumeLocalizedName);
  for (std::size_t visits = 0; visits < maxWalkNodes; ++visits) {
    // Ends the climb of a relative path, whose last parent is empty, and breaks a loop in the
    // parents the reader reports.
    if (node.empty() || !visited.insert(node).second) break;
    const NodeValues values = read(node);
    if (values.isVolume.value_or(false)) break;
    std::string name;
    if (values.localizedName) name = trimmingWhitespaceAndNewlines(*values.localizedName);
    if (name.empty()) name = lastComponent(node);
    if (!shouldOmitComponent(name)) names.insert(names.begin(), name);
    if (names.size() >= maxComponents) break;
    std::string parent;
    if (values.parentDirectory && standardized(*values.parentDirectory) != node) {
      parent = standardized(*values.parentDirectory);
    } else {
      // The path's own parent stands in when the reader gives none or names the node itself. For
      // "/" that parent is "/" again, which the next test catches.
      parent = standardized(fs::path(node).parent_path());
    }
    if (parent == node) break;
    // The volume appears by its label, if it has a usable one, and not by the name of its
    // directory.
    if (values.volumeURL && parent == standardized(*values.volumeURL)) break;
    node = parent;
  }
  if (volumeName && (names.empty() || names.front() != *volumeName)) names.insert(names.begin(), *volumeName);
  return stripPrefix(collapsed(names), provider.namesToStripFromBreadcrumb(catalog));
}

// Too many names are cut from the front, because the end lies closest to the folder itself. A
// single name equal to the folder name gives nothing, as it would only repeat it.
std::optional<std::string> rowBreadcrumb(std::vector<std::string> components, const std::string& folderName) {
  if (components.size() > maxComponents)
    components.erase(components.begin(), components.end() - maxComponents);
  if (components.empty()) return std::nullopt;
  if (components.size() == 1 && equalsCaseInsensitive(components.front(), folderName)) return std::nullopt;
  std::string joined;
  for (const auto& c : components) {
    if (!joined.empty()) joined += separator;
    joined += c;
  }
  if (looksLikeInternalPOSIXPath(joined)) return std::nullopt;
  return joined;
}

// Avoids naming the provider twice: with the title "Dropbox", the tail "Jobs" gets the title in
// front, while "dropbox jobs" already contains it and stands alone.
std::string summaryBreadcrumb(const FilesStorageProvider& provider, const std::optional<std::string>& row,
                              const std::string& folderName, const StringCatalog& catalog) {
  const std::string title = provider.sectionTitle(catalog);
  const std::string tail = row ? *row : folderName;
  if (tail.empty()) return title;
  if (contains(lowercased(tail), lowercased(title))) return tail;
  return title + std::string(separator) + tail;
}

}  // namespace

// Answers from the path and one existence check; a missing folder or a failed check returns values
// with nothing filled in. The whole file system counts as one volume at "/", so a walk from
// "/srv/jobs" takes jobs and srv and stops before the root, unless maxComponents ends it sooner.
NodeValues localNodeValues(const fs::path& folder) {
  NodeValues values;
  std::error_code ec;
  const std::string path = standardized(folder);
  if (path.empty() || !fs::exists(path, ec)) return values;
  values.localizedName = lastComponent(path);
  values.isVolume = path == "/";
  values.volumeURL = fs::path("/");
  if (path != "/") values.parentDirectory = fs::path(path).parent_path();
  return values;
}

bool looksLikeInternalPOSIXPath(std::string_view text) {
  const std::string t = trimmingWhitespaceAndNewlines(text);
  // These count only at the start: "/var/" deeper in a text does not by itself make it internal,
  // while the parts in the next list count anywhere. Case matters in both.
  for (std::string_view prefix : {"/private/", "/var/", "/Users/", "/Volumes/"}) {
    if (t.starts_with(prefix)) return true;
  }
  for (std::string_view part : {"/Users/", "/Volumes/", "/private/", "/Containers/", "/Container/",
                                "/Mobile Documents/", "/File Provider Storage/", "/CloudStorage/"}) {
    if (contains(t, part)) return true;
  }
  return t.starts_with("CloudStorage/");
}

// Wider than looksLikeInternalPOSIXPath: "/srv/jobs" and "~/jobs" count here but not there.
bool looksLikeRawPOSIXLocation(std::string_view text) {
  const std::string t = trimmingWhitespaceAndNewlines(text);
  if (t.empty()) return false;
  if (t.starts_with('/') || t.starts_with('~')) return true;
  return looksLikeInternalPOSIXPath(t);
}

// The words must be lowercase, because the name is lowercased before the lookup. Only a whole name
// matches: "Library" is structural, "Library scans" is not.
bool isStructuralPathComponent(std::string_view name) {
  static const std::set<std::string, std::less<>> words = {"private",
                                                           "var",
                                                           "mobile",
                                                           "tmp",
                                                           "temp",
                                                           "library",
                                                           "containers",
                                                           "container",
                                                           "data",
                                                           "application",
                                                           "appgroup",
                                                           "group containers",
                                                           "pluginkitplugin",
                                                           "file provider storage",
                                                           "file provider",
                                                           "mobile documents",
                                                           "cloudstorage",
                                                           "cloud storage",
                                                           "user"};
  return words.contains(lowercased(trimmingWhitespaceAndNewlines(name)));
}

bool looksLikeBundleStyleName(std::string_view name) {
  if (name.starts_with("com~") || name.starts_with("iCloud~")) return true;
  if (contains(name, "~") && contains(name, ".")) return true;
  return lowercased(name).starts_with("group.");
}

bool shouldOmitVolumeLabel(std::string_view label) {
  const std::string t = trimmingWhitespaceAndNewlines(label);
  if (t.empty() || t == "/" || t == "." || t == "..") return true;
  if (UUID::parse(t)) return true;
  return looksLikeBundleStyleName(t) || isStructuralPathComponent(t);
}

// The order of the tests decides. A domain outside Apple rules out iCloud Drive as a recognized
// brand, Apple's cloud and local domains settle the answer alone, and only then do the label's
// brand, the domain's brand and the volume flags count. A folder labelled "Dropbox" under a domain
// containing "com.apple.clouddocs" is therefore iCloud Drive.
FilesStorageProvider classify(const NodeValues& values, const std::optional<std::string>& domain) {
  const auto label = usableProviderLabel(values);
  const auto brand = recognizedBrand(label);
  const auto domainBrand = recognizedBrandFromFileProviderDomain(domain);
  const auto fallback = [&] {
    return label ? FilesStorageProvider::named(*label) : FilesStorageProvider::of(Kind::other);
  };
  if (isThirdPartyFileProvider(domain)) {
    if (brand && brand->kind != Kind::iCloudDrive) return *brand;
    if (domainBrand && domainBrand->kind != Kind::iCloudDrive) return *domainBrand;
    return fallback();
  }
  if (isAppleCloudDocsProvider(domain)) return FilesStorageProvider::of(Kind::iCloudDrive);
  if (isAppleLocalFileProvider(domain)) return FilesStorageProvider::of(Kind::onThisIPhone);
  if (brand) return *brand;
  if (domainBrand) return *domainBrand;
  // A missing volumeIsLocal counts as not local and a missing isUbiquitousItem as not ubiquitous,
  // so a reader that reports neither ends in the fallback.
  if (values.volumeIsLocal.value_or(false) && !values.isUbiquitousItem.value_or(false)) {
    return FilesStorageProvider::of(Kind::onThisIPhone);
  }
  return fallback();
}

FilesStorageProvider provider(const fs::path& folder, const NodeReader& read) {
  const NodeValues values = read(standardized(folder));
  return classify(values, fileProviderDomainIdentifier(values));
}

// Each step feeds the next: walk needs the provider to strip its names, rowBreadcrumb needs the
// folder name, and the summary needs all three.
Presentation presentation(const fs::path& folder, const StringCatalog& catalog, const NodeReader& read) {
  Presentation out;
  out.provider = provider(folder, read);
  out.folderName = sanitizedLeafName(folder, catalog, read);
  out.rowBreadcrumb = rowBreadcrumb(walk(folder, out.provider, catalog, read), out.folderName);
  out.summaryBreadcrumb = summaryBreadcrumb(out.provider, out.rowBreadcrumb, out.folderName, catalog);
  return out;
}

std::string breadcrumb(const fs::path& folder, const StringCatalog& catalog, const NodeReader& read) {
  return presentation(folder, catalog, read).summaryBreadcrumb;
}

std::vector<std::string> displayComponents(const fs::path& folder, const StringCatalog& catalog,
                                           const NodeReader& read) {
  return walk(folder, provider(folder, read), catalog, read);
}

Presentation cachedPresentation(std::string_view displayName,
                                std::optional<std::string_view> storedBreadcrumb,
                                std::optional<std::string_view> providerKindRaw,
                                std::optional<std::string_view> providerDisplayName,
                                const StringCatalog& catalog) {
  Presentation out;
  out.provider = FilesStorageProvider::fromStored(providerKindRaw, providerDisplayName);
  out.folderName = trimmingWhitespaceAndNewlines(displayName);
  std::vector<std::string> components;
  // A stored breadcrumb that looks like an internal path is dropped whole; the summary then uses
  // the folder name instead.
  if (storedBreadcrumb && !storedBreadcrumb->empty() && !looksLikeInternalPOSIXPath(*storedBreadcrumb)) {
    std::string_view rest = *storedBreadcrumb;
    while (true) {
      const std::size_t at = rest.find(separator);
      const std::string piece = trimmingWhitespaceAndNewlines(rest.substr(0, at));
      if (!piece.empty() && !isStructuralPathComponent(piece)) components.push_back(piece);
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + separator.size());
    }
  }
  // The known titles go first, then the names of this provider. Each call removes one name at
  // most, so up to two leading names can go.
  components = stripPrefix(std::move(components),
                           FilesStorageProvider::knownTitlesToStripFromStoredBreadcrumbs(catalog));
  components = stripPrefix(std::move(components), out.provider.namesToStripFromBreadcrumb(catalog));
  out.rowBreadcrumb = rowBreadcrumb(std::move(components), out.folderName);
  out.summaryBreadcrumb = summaryBreadcrumb(out.provider, out.rowBreadcrumb, out.folderName, catalog);
  // Filled in only now: set earlier, the placeholder would pass for the folder's name and end up
  // in the summary, which for an empty name and no row is just the provider's title.
  if (out.folderName.empty()) out.folderName = catalog.text("destination.folder");
  return out;
}

// Only the subfolder is trimmed. When either side is empty the other is returned alone, so no
// separator is left dangling.
std::string breadcrumb(std::string_view root, std::optional<std::string_view> subfolder) {
  const std::string sub = subfolder ? trimmingWhitespaceAndNewlines(*subfolder) : std::string();
  if (sub.empty()) return std::string(root);
  if (root.empty()) return sub;
  return std::string(root) + std::string(separator) + sub;
}

}  // namespace kelmora::FilesFolderDisplayPath
