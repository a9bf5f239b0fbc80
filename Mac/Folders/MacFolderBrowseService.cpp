/*
 * Lets a phone browse the shared folders by opaque identifiers and turns its choice into a
 * destination that can be written to. listRoots() registers a reference for each root,
 * listChildren() extends a registered reference by one name, and resolve() turns one into a stored
 * destination, so an identifier must have been registered before it can be listed or resolved.
 * acquireWriteURL() later starts from the stored record alone. Nothing found earlier is relied on:
 * each step after the roots checks the allowed roots again, resolves the root again and tests the
 * folder on disk again.
 */
#include "Mac/Folders/MacFolderBrowseService.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "Mac/Folders/MacDisplayBreadcrumb.hpp"
#include "Mac/Folders/MacPersistentDestinationStore.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Folders/FilesFolderDisplayPath.hpp"
#include "Shared/Text/TextCollator.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;
using Availability = SecurityScopedFolderAccess::Availability;

namespace {

const Logger& browseLog() {
  static const Logger logger("app.kelmora", "folderBrowse");
  return logger;
}

// The trailing slash has to go because paths are compared as text, and because lstat on "link/"
// would follow the link.
std::string textOf(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The path with its links resolved (what is missing at the end stays as written).
std::string resolvedText(const fs::path& path) {
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  return textOf(ec ? path : resolved);
}

// lstat examines the link itself, where stat would examine its target. A missing path is no link
// and passes here; isSelectableDirectory() is what refuses it.
bool isSymlink(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A link to a directory is not selectable, since lstat reports the link.
bool isSelectableDirectory(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creating a file in a directory takes search permission as well as write permission, hence both
// flags.
bool verifyWritable(const fs::path& path) {
  return isSelectableDirectory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool insideResolvedRoot(const std::string& candidate, const std::string& root) {
  if (candidate == root) return true;
  // The added slash keeps /srv/ab out of the root /srv/a. The root "/" already ends in one; "//"
  // would match nothing. Both texts must have their links resolved beforehand, since this is a
  // plain prefix test.
  const std::string head = root.ends_with('/') ? root : root + "/";
  return candidate.starts_with(head);
}

// A folder's name as a phone is shown it: trimmed, unless that leaves nothing or looks like a path.
std::string safeDisplayName(const std::string& fileName) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(fileName);
  if (trimmed.empty() || trimmed.find('/') != std::string::npos ||
      FilesFolderDisplayPath::looksLikeInternalPOSIXPath(trimmed)) {
    return fileName;
  }
  return trimmed;
}

// `fileName` is the exact name on disk and builds paths; `displayName` is only for showing and may
// have lost spaces at its ends.
struct ChildInfo {
  std::string fileName;
  std::string displayName;
};

std::vector<ChildInfo> enumerateDirectChildren(const fs::path& folder, const fs::path& root) {
  std::vector<ChildInfo> children;
  std::error_code ec;
  const std::string rootText = resolvedText(root);
  // A folder that can't be opened yields an empty list, and an error on the way ends the loop with
  // the children found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.starts_with('.')) continue;
    if (!isSelectableDirectory(it->path())) continue;  // files, links and anything unreadable
    // A folder that could not be opened and read is not offered for browsing.
    if (::access(it->path().c_str(), R_OK | X_OK) != 0) continue;
    if (!insideResolvedRoot(resolvedText(it->path()), rootText)) continue;
    children.push_back({name, safeDisplayName(name)});
  }
  TextCollator collator({}, CollationOptions{CollationStrength::accents, true});
  // Stable, so names the collator holds equal keep the order the directory gave them.
  std::stable_sort(children.begin(), children.end(), [&](const ChildInfo& a, const ChildInfo& b) {
    return collator.less(a.displayName, b.displayName);
  });
  return children;
}

// What a browse reference stands for at this moment. `writable` is a finding and not a condition:
// a read-only folder can still be listed, while resolve() refuses it.
struct LiveFolder {
  fs::path url;
  fs::path rootURL;
  std::string displayName;
  std::string breadcrumb;
  bool writable = false;
};

}  // namespace

MacFolderBrowseService::MacFolderBrowseService(MacTransferLocationStore& locations,
                                               MacPersistentDestinationStore& destinations)
    : locations_(locations), destinations_(destinations) {}

void MacFolderBrowseService::logBrowse(std::string_view line) {
  if (isLoggableBrowseLine(line)) browseLog().notice(line);
}

bool MacFolderBrowseService::isSafeRelativeComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 makes the NUL part of the set; without it the text would end before that
  // character. With slashes and ".." refused, one component can neither span levels nor climb out
  // of its parent.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool MacFolderBrowseService::isContained(const fs::path& url, const fs::path& root) {
  return insideResolvedRoot(resolvedText(url), resolvedText(root));
}

// Goes down from the root one name at a time and checks each step before the next: for "a", "b"
// below /srv/share it tests /srv/share/a and then /srv/share/a/b. A link is refused even if it
// points back inside the root. A missing folder is not refused here, so callers must still test
// that the result is a directory.
std::optional<fs::path> MacFolderBrowseService::walk(const std::vector<std::string>& relative,
                                                     const fs::path& root) {
  fs::path current = textOf(root);
  if (!isContained(current, root)) return std::nullopt;
  const std::string rootText = resolvedText(root);
  for (const auto& name : relative) {
    if (!isSafeRelativeComponent(name)) return std::nullopt;
    const fs::path next = current / name;
    if (isSymlink(next)) return std::nullopt;
    if (!insideResolvedRoot(resolvedText(next), rootText)) return std::nullopt;
    current = next;
  }
  // The root itself may be a link, so this test applies only when names were followed below it.
  if (isSymlink(current) && !relative.empty()) return std::nullopt;
  if (!isContained(current, root)) return std::nullopt;
  return current;
}

namespace {

// Turns a reference into a folder checked on disk, or the reason it can't be used. Availability is
// tested before the path is walked, so an absent disk is reported as such and not as a missing
// folder.
std::expected<LiveFolder, MacFolderFailure> resolveLiveFolder(MacTransferLocationStore& locations,
                                                              const MacSessionBrowseRegistry::Ref& ref,
                                                              SecurityScopedFolderAccess& primaryAccess) {
  const auto root = locations.resolvedRoot(ref.rootID, primaryAccess);
  if (!root) return std::unexpected(MacFolderFailure::invalidBrowseReference);
  if (root->availability == Availability::temporarilyUnavailable) {
    return std::unexpected(MacFolderFailure::locationUnavailable);
  }
  if (root->availability == Availability::needsReselection) {
    return std::unexpected(MacFolderFailure::locationNeedsReselection);
  }
  // Resolved up front, so that a root reached through a link is compared by its real place.
  const fs::path rootURL = resolvedText(root->url);
  const auto walked = MacFolderBrowseService::walk(ref.relativeComponents, rootURL);
  if (!walked) return std::unexpected(MacFolderFailure::folderGone);
  if (!isSelectableDirectory(*walked)) return std::unexpected(MacFolderFailure::folderNotSelectable);
  LiveFolder live;
  live.url = *walked;
  live.rootURL = rootURL;
  // The last registered name is preferred, so the phone sees the name it was shown in the list.
  live.displayName =
      ref.displayNames.empty() ? MacTransferLocationStore::displayName(*walked) : ref.displayNames.back();
  live.breadcrumb = MacDisplayBreadcrumb::make(*walked);
  live.writable = verifyWritable(*walked);
  return live;
}

}  // namespace

FolderListResponsePayload MacFolderBrowseService::listRoots(MacSessionBrowseRegistry& registry,
                                                            SecurityScopedFolderAccess& primaryAccess,
                                                            const std::set<UUID>& allowedRootIDs) {
  FolderListResponsePayload response;
  for (const auto& root : locations_.roots(primaryAccess)) {
    if (allowedRootIDs.count(root.id) == 0) continue;
    FolderBrowseEntryPayload entry;
    // The phone gets this random identifier in place of the location's own, so each listing hands
    // out new ones.
    const UUID browseID = UUID::random();
    entry.browseID = browseID.string();
    entry.displayName = MacTransferLocationStore::displayName(root.url);
    entry.breadcrumb = MacDisplayBreadcrumb::make(root.url);
    // A root that is not available is still listed, but can be neither opened nor chosen; the test
    // below then skips the disk check.
    entry.canBrowse = root.availability == Availability::available;
    entry.canSelect = entry.canBrowse && verifyWritable(root.url);
    entry.isRoot = true;
    registry.registerRef({browseID, root.id, {}, {entry.displayName}});
    response.entries.push_back(std::move(entry));
  }
  browseLog().debug("roots requested", {logPublic("count", response.entries.size())});
  return response;
}

FolderListResponsePayload MacFolderBrowseService::listChildren(MacSessionBrowseRegistry& registry,
                                                               const UUID& parentBrowseID,
                                                               SecurityScopedFolderAccess& primaryAccess,
                                                               const std::set<UUID>& allowedRootIDs) {
  const std::string parentText = parentBrowseID.string();
  const auto parent = registry.lookup(parentBrowseID);
  // The permission is checked again here because it can be withdrawn after the identifier was
  // handed out. An unknown identifier and a forbidden root give the same answer, so the reply does
  // not tell them apart.
  if (!parent || allowedRootIDs.count(parent->rootID) == 0) {
    return FolderListResponsePayload::failed(reasonCode(MacFolderFailure::invalidBrowseReference),
                                             parentText);
  }
  const auto live = resolveLiveFolder(locations_, *parent, primaryAccess);
  if (!live) return FolderListResponsePayload::failed(reasonCode(live.error()), parentText);

  const auto children = enumerateDirectChildren(live->url, live->rootURL);
  FolderListResponsePayload response;
  response.parentBrowseID = parentText;
  response.breadcrumb = live->breadcrumb;
  // Counted before any child is dropped below. The limit applies to the children examined, so a
  // truncated answer can hold fewer entries than the limit.
  response.truncated = children.size() > maxFolderListEntries;
  const std::size_t examined = std::min(children.size(), maxFolderListEntries);
  for (std::size_t i = 0; i < examined; ++i) {
    MacSessionBrowseRegistry::Ref ref{UUID::random(), parent->rootID, parent->relativeComponents,
                                      parent->displayNames};
    // The path takes the name on disk and the chain takes the shown one: a folder " Photos " is
    // opened under that exact name but appears as "Photos".
    ref.relativeComponents.push_back(children[i].fileName);
    ref.displayNames.push_back(children[i].displayName);
    const auto walked = walk(ref.relativeComponents, live->rootURL);
    // Drops a child that was replaced by a link since it was enumerated, or whose name holds a
    // backslash, which is legal on disk but not as a component.
    if (!walked) continue;
    FolderBrowseEntryPayload entry;
    entry.browseID = ref.id.string();
    entry.displayName = children[i].displayName;
    entry.canBrowse = true;
    entry.canSelect = verifyWritable(*walked);
    entry.breadcrumb = MacDisplayBreadcrumb::appending(live->breadcrumb, children[i].displayName);
    entry.isRoot = false;
    // The reference is moved away here, so its identifier has to be copied into the entry first.
    registry.registerRef(std::move(ref));
    response.entries.push_back(std::move(entry));
  }
  return response;
}

FolderResolveResponsePayload MacFolderBrowseService::resolve(MacSessionBrowseRegistry& registry,
                                                             const UUID& browseID,
                                                             SecurityScopedFolderAccess& primaryAccess,
                                                             const std::set<UUID>& allowedRootIDs) {
  const std::string browseText = browseID.string();
  const auto ref = registry.lookup(browseID);
  if (!ref || allowedRootIDs.count(ref->rootID) == 0) {
    return FolderResolveResponsePayload::failed(reasonCode(MacFolderFailure::invalidBrowseReference),
                                                browseText);
  }
  const auto live = resolveLiveFolder(locations_, *ref, primaryAccess);
  if (!live) return FolderResolveResponsePayload::failed(reasonCode(live.error()), browseText);
  if (!live->writable) {
    return FolderResolveResponsePayload::failed(reasonCode(MacFolderFailure::folderNotWritable), browseText);
  }
  std::optional<std::vector<std::uint8_t>> bookmark;
  // A bookmark is optional. If none can be made, the destination is still stored, and
  // acquireWriteURL() finds the folder by its components.
  if (auto made = FolderBookmark::create(live->url)) bookmark = std::move(*made);
  const auto record = destinations_.upsertMatching(ref->rootID, ref->relativeComponents, live->url,
                                                   live->displayName, live->breadcrumb, std::move(bookmark));
  FolderResolveResponsePayload response;
  response.browseID = browseText;
  response.destinationID = record.id.string();
  response.displayName = record.displayName;
  response.breadcrumb = record.breadcrumb;
  response.canWrite = true;
  return response;
}

// Tests a stored destination by acquiring it for real and giving it back at once. The answer holds
// for this moment only, so a writer has to call acquireWriteURL() itself.
FolderResolveResponsePayload MacFolderBrowseService::resolvePersistent(
    const UUID& destinationID, SecurityScopedFolderAccess& primaryAccess,
    const std::set<UUID>& allowedRootIDs) {
  const auto record = destinations_.record(destinationID);
  if (!record) return FolderResolveResponsePayload::failed(reasonCode(MacFolderFailure::destinationInvalid));
  auto held = acquireWriteURL(destinationID, primaryAccess, allowedRootIDs);
  if (!held) return FolderResolveResponsePayload::failed(reasonCode(held.error()));
  held->release();
  FolderResolveResponsePayload response;
  response.destinationID = record->id.string();
  response.displayName = record->displayName;
  response.breadcrumb = record->breadcrumb;
  response.canWrite = true;
  return response;
}

// Finds the destination's folder and holds it for writing, or says which condition failed. An
// unknown destination, a root that is not allowed and a root no longer known all give
// destinationInvalid.
MacFolderBrowseService::Result MacFolderBrowseService::acquireWriteURL(
    const UUID& destinationID, SecurityScopedFolderAccess& primaryAccess,
    const std::set<UUID>& allowedRootIDs) {
  const auto record = destinations_.record(destinationID);
  if (!record || allowedRootIDs.count(record->rootID) == 0) {
    return std::unexpected(MacFolderFailure::destinationInvalid);
  }
  const auto root = locations_.resolvedRoot(record->rootID, primaryAccess);
  if (!root) return std::unexpected(MacFolderFailure::destinationInvalid);
  if (root->availability == Availability::needsReselection) {
    return std::unexpected(MacFolderFailure::locationNeedsReselection);
  }
  if (root->availability == Availability::temporarilyUnavailable) {
    return std::unexpected(MacFolderFailure::locationUnavailable);
  }
  const fs::path rootURL = resolvedText(root->url);
  std::optional<fs::path> target;
  if (record->folderBookmark) {
    // The bookmark is tried first; a missing or unresolvable one leaves `target` empty, and the
    // stored components are walked instead.
    if (auto resolved = FolderBookmark::resolve(*record->folderBookmark)) target = resolved->path;
  }
  if (!target) {
    target = walk(record->relativeComponents, rootURL);
    if (!target) return std::unexpected(MacFolderFailure::destinationInvalid);
  }
  // walk() has checked this for its own result, but a bookmark's path comes unchecked. With the
  // root /srv/share, a bookmark that leads to /srv/other is refused here.
  if (!isContained(*target, rootURL)) return std::unexpected(MacFolderFailure::destinationOutsideRoot);
  // Has to precede the write test, which also fails for a missing folder and would report it as
  // not writable.
  if (!isSelectableDirectory(*target)) return std::unexpected(MacFolderFailure::folderGone);
  if (!verifyWritable(*target)) return std::unexpected(MacFolderFailure::folderNotWritable);
  // Linux has no security scope to stop; the held folder still marks how long the writer uses it.
  return HeldWriteURL(*target, rootURL.string(), [] {});
}

}  // namespace kelmora
