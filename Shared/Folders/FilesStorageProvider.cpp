/*
 * Turns a storage provider into the texts shown, stored and sorted for it, and rebuilds one from
 * its stored pair of kind text and name. Storing takes kindRaw and persistedDisplayName together;
 * fromStored reads the same two and falls back to `other` when they give nothing usable. Nothing
 * is kept between calls, and interface texts are looked up in the catalog each time.
 */
#include "Shared/Folders/FilesStorageProvider.hpp"

#include "Shared/Text/StringCatalog.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

using Kind = FilesStorageProvider::Kind;

// Kind texts must match exactly, case included, and must stay in step with the literals in
// kindRaw, or a stored provider comes back as `other`. The display name is read for "named" and
// ignored for the rest.
FilesStorageProvider FilesStorageProvider::fromStored(std::optional<std::string_view> kindRaw,
                                                      std::optional<std::string_view> displayName) {
  if (!kindRaw) return of(Kind::other);
  const std::string_view kind = *kindRaw;
  if (kind == "onThisIPhone") return of(Kind::onThisIPhone);
  if (kind == "iCloudDrive") return of(Kind::iCloudDrive);
  if (kind == "dropbox") return of(Kind::dropbox);
  if (kind == "googleDrive") return of(Kind::googleDrive);
  if (kind == "oneDrive") return of(Kind::oneDrive);
  if (kind == "sharePoint") return of(Kind::sharePoint);
  if (kind == "named") {
    // Trimming comes before both tests, so a name of blanks becomes `other`, and " SharePoint "
    // under "named" becomes the fixed sharePoint kind, equal to one stored as "sharePoint".
    std::string name = trimmingWhitespaceAndNewlines(displayName.value_or(""));
    if (lowercased(name) == "sharepoint") return of(Kind::sharePoint);
    if (name.empty()) return of(Kind::other);
    return named(std::move(name));
  }
  return of(Kind::other);
}

std::string FilesStorageProvider::sectionTitle(const StringCatalog& catalog) const {
  switch (kind) {
    case Kind::named:
      return name;
    case Kind::onThisIPhone:
      return catalog.text("files_provider.on_this_iphone");
    case Kind::iCloudDrive:
      return "iCloud Drive";
    case Kind::dropbox:
      return "Dropbox";
    case Kind::googleDrive:
      return "Google Drive";
    case Kind::oneDrive:
      return "OneDrive";
    case Kind::sharePoint:
      return "SharePoint";
    case Kind::other:
      return catalog.text("files_provider.other");
  }
  return {};
}

std::vector<std::string> FilesStorageProvider::namesToStripFromBreadcrumb(
    const StringCatalog& catalog) const {
  switch (kind) {
    case Kind::named:
      return {name};
    case Kind::onThisIPhone:
      // The literals are offered whatever language the catalog is in; a title equal to one of them
      // is listed twice.
      return {sectionTitle(catalog), "On My iPhone", "On My iPad", "Auf meinem iPhone", "Auf meinem iPad"};
    case Kind::iCloudDrive:
      return {"iCloud Drive", "iCloud"};
    case Kind::dropbox:
      return {"Dropbox"};
    case Kind::googleDrive:
      return {"Google Drive"};
    case Kind::oneDrive:
      return {"OneDrive", "One Drive"};
    case Kind::sharePoint:
      return {"SharePoint", "Microsoft SharePoint"};
    case Kind::other:
      return {sectionTitle(catalog), "Other", "Weitere", "Autres", "Altro", "Otros"};
  }
  return {};
}

std::string FilesStorageProvider::kindRaw() const {
  switch (kind) {
    case Kind::named:
      return "named";
    case Kind::onThisIPhone:
      return "onThisIPhone";
    case Kind::iCloudDrive:
      return "iCloudDrive";
    case Kind::dropbox:
      return "dropbox";
    case Kind::googleDrive:
      return "googleDrive";
    case Kind::oneDrive:
      return "oneDrive";
    case Kind::sharePoint:
      return "sharePoint";
    case Kind::other:
      return "other";
  }
  return "other";
}

std::vector<std::string> FilesStorageProvider::knownTitlesToStripFromStoredBreadcrumbs(
    const StringCatalog& catalog) {
  std::vector<std::string> out;
  // `named` has no fixed title: of(Kind::named) would add an empty string here.
  for (Kind kind : {Kind::onThisIPhone, Kind::iCloudDrive, Kind::dropbox, Kind::googleDrive, Kind::oneDrive,
                    Kind::sharePoint, Kind::other}) {
    // The returned vector lives until the loop ends and owns its strings, so they can be moved out
    // although the temporary provider is gone.
    for (auto& name : of(kind).namesToStripFromBreadcrumb(catalog)) out.push_back(std::move(name));
  }
  return out;
}

std::optional<std::string> FilesStorageProvider::persistedDisplayName() const {
  if (kind == Kind::named) return name;
  return std::nullopt;
}

// The ranks do not follow the enum's declaration order: `named` is declared first yet ranks 6,
// just before `other`.
int FilesStorageProvider::sortRank() const {
  switch (kind) {
    case Kind::onThisIPhone:
      return 0;
    case Kind::iCloudDrive:
      return 1;
    case Kind::dropbox:
      return 2;
    case Kind::googleDrive:
      return 3;
    case Kind::oneDrive:
      return 4;
    case Kind::sharePoint:
      return 5;
    case Kind::named:
      return 6;
    case Kind::other:
      return 7;
  }
  return 7;
}

std::vector<FilesStorageProvider> FilesStorageProvider::manualDisplayChoices() {
  return {of(Kind::dropbox), of(Kind::googleDrive), of(Kind::oneDrive), of(Kind::sharePoint),
          of(Kind::other)};
}

// Breaks ties in sortedSections between providers of equal rank. Equal titles give false both
// ways, and the stable sort then keeps their incoming order.
bool FilesStorageProvider::sectionTitleLess(const FilesStorageProvider& a, const FilesStorageProvider& b,
                                            const StringCatalog& catalog) {
  return compareCaseInsensitive(a.sectionTitle(catalog), b.sectionTitle(catalog)) < 0;
}

}  // namespace kelmora
