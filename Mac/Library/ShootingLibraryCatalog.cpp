/*
 * Keeps the list of known libraries in step with the library open in the store and with the
 * manifests found on disk. Records are the saved form; publish reconciles them, rebuilds the
 * entries from them and saves, and the lookups for the active library and for transfers read those
 * entries. Operations that open a library switch the store first, then call remember and publish,
 * so a refused switch leaves the records as they were. The store has the last word on the active
 * ID whenever the manifest at its root can be read.
 */
#include "Mac/Library/ShootingLibraryCatalog.hpp"

#include <algorithm>
#include <system_error>

#include "Mac/Library/KelmoraLibraryVolume.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Library/LibraryTexts.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Library/KelmoraLibraryPackage.hpp"
#include "Shared/Library/KelmoraLibraryPathDisplay.hpp"
#include "Shared/Text/TextCollator.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

namespace fs = std::filesystem;
using Error = ShootingLibraryCatalogError;

// A catalog of a few dozen records; anything far larger is not ours.
constexpr std::size_t kMaxCatalogBytes = 16 << 20;

std::string canonicalText(const fs::path& path) {
  return ShootingLibraryCatalogMerge::canonicalPath(path.string());
}

// The same name can be spelled with different code points, such as "é" as one character or as "e"
// plus a combining accent; after NFC both compare equal.
bool samePath(const std::string& a, const std::string& b) {
  return normalizedNFC(a) == normalizedNFC(b);
}

bool somethingExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// A bookmark that does not resolve is reported as stale. Without a bookmark `stale` is left
// untouched, so the caller must initialize it.
std::optional<fs::path> bookmarkPath(const ShootingLibraryCatalogRecord& record, bool* stale = nullptr) {
  if (!record.bookmark) return std::nullopt;
  auto resolved = FolderBookmark::resolve(*record.bookmark);
  if (!resolved) {
    if (stale) *stale = true;
    return std::nullopt;
  }
  if (stale) *stale = resolved->stale;
  return resolved->path;
}

}  // namespace

std::string ShootingLibraryCatalog::Entry::title() const {
  if (available) return name;
  return name + " \u00B7 " + libraryText("shooting.library.offline");
}

ShootingLibraryCatalog::ShootingLibraryCatalog(LibraryStoreAccess& store, fs::path directory,
                                               fs::path localDefaultURL)
    : store_(store),
      directory_(std::move(directory)),
      localDefaultURL_(KelmoraLibraryPackage::standardized(localDefaultURL)),
      writer_(directory_) {
  // The order matters: records are loaded and reconciled before the default library is matched
  // against them, and the active library is restored only once its record can be found. publish
  // comes last, as it takes the active ID from whatever the store has open by then.
  load();
  applyIdentityReconcile();
  ensureLocalDefault();
  restoreActiveLibrary();
  publish();
}

// Text of nothing but whitespace becomes no value, so a blank name falls through to the next
// choice; "  Studio " becomes "Studio".
std::optional<std::string> ShootingLibraryCatalog::normalized(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trimmingWhitespaceAndNewlines(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

void ShootingLibraryCatalog::load() {
  const fs::path path = writer_.filePath();
  auto text = FileSystem::readTextFile(path, kMaxCatalogBytes);
  if (!text) {
    // No file yet is an ordinary start with an empty list: there is nothing to keep aside, and
    // saving stays allowed.
    if (text.error() == FileSystemError::notFound) return;
  } else if (auto decoded = decodeKnownLibraries(*text)) {
    records_ = std::move(decoded->file.libraries);
    activeLibraryID.set(decoded->file.activeLibraryID);
    if (decoded->rejectedEntries == 0) return;
    // Some entries are lost on the next save: keep the original aside so they can still be recovered.
    if (!FileSystem::keepAside(path)) saveBlocked_ = true;
    return;
  }
  // Reached both when the file could not be read and when its text did not decode. If it cannot be
  // kept aside, saving is blocked, since the next save would write an empty or partial list over
  // it.
  if (!FileSystem::keepAside(path)) saveBlocked_ = true;
}

// A readable manifest decides alone: when it has no display name, the record's custom name is not
// consulted, as it may be an older copy of a name since cleared. Next come the local default's
// fixed text and then the name stored in the record.
std::string ShootingLibraryCatalog::presentationName(const Record& record,
                                                     const std::optional<KelmoraLibraryManifest>& manifest) {
  const auto name = manifest ? normalized(manifest->displayName) : normalized(record.customName);
  if (name) return *name;
  if (record.isLocalDefault) return libraryText("shooting.library.local");
  return record.name;
}

// Gathers what the record says and what the disk says about one library, so that reconcile can
// compare the two. Without a location there is no manifest and no resolved path, and the probe
// carries the record's own values only.
ShootingLibraryCatalogMerge::Probe ShootingLibraryCatalog::makeProbe(const Record& record) const {
  ShootingLibraryCatalogMerge::Probe probe;
  bool stale = false;
  const auto fromBookmark = bookmarkPath(record, &stale);
  const auto location = KelmoraLibraryPathDisplay::resolvedURL(fromBookmark, record.path);
  std::optional<KelmoraLibraryManifest> manifest;
  if (location) {
    manifest = LibraryManifestStorage::read(*location);
    probe.resolvedPath = canonicalText(*location);
    probe.libraryJSONExists = somethingExists(LibraryManifestStorage::manifestPath(*location));
  }
  probe.catalogID = record.libraryID;
  probe.manifestID = manifest ? std::optional<UUID>(manifest->libraryID) : std::nullopt;
  probe.storedPath = record.path;
  probe.isLocalDefault = record.isLocalDefault;
  probe.bookmark = record.bookmark;
  probe.bookmarkStale = record.bookmark && stale;
  probe.name = presentationName(record, manifest);
  probe.customName = record.customName;
  probe.manifestDisplayName = manifest ? manifest->displayName : std::nullopt;
  const auto& active = activeLibraryID.value();
  // The active ID may match the record or the manifest now found at its place. Checking both keeps
  // a library active when its record still carries an older ID.
  probe.active = active && (*active == record.libraryID || (manifest && manifest->libraryID == *active));
  // Reachable means only that a location was resolved; its manifest may still be missing or
  // unreadable.
  probe.reachable = location.has_value();
  return probe;
}

// Replaces the records and the active ID together with the reconciled result. Pointers and
// iterators into records_ taken before this call, or before publish, which calls it, must not be
// used afterwards.
void ShootingLibraryCatalog::applyIdentityReconcile() {
  std::vector<ShootingLibraryCatalogMerge::Probe> probes;
  probes.reserve(records_.size());
  for (const Record& record : records_) probes.push_back(makeProbe(record));
  auto result =
      ShootingLibraryCatalogMerge::reconcile(probes, activeLibraryID.value(), localDefaultURL_.string());
  records_ = std::move(result.records);
  activeLibraryID.set(result.activeLibraryID);
  for (auto it = accessed_.begin(); it != accessed_.end();) {
    const bool listed = std::any_of(records_.begin(), records_.end(),
                                    [&](const Record& record) { return record.libraryID == it->first; });
    // Reconciling can drop or change IDs, so remembered URLs whose ID is no longer listed go too.
    // erase returns the next iterator, which keeps the loop valid.
    it = listed ? std::next(it) : accessed_.erase(it);
  }
}

void ShootingLibraryCatalog::ensureLocalDefault() {
  const auto manifest = LibraryManifestStorage::read(localDefaultURL_);
  // A default library without a readable manifest has no ID to list it under, so nothing is added
  // or changed.
  if (!manifest) return;
  const std::string canonicalDefault = canonicalText(localDefaultURL_);
  for (Record& record : records_) {
    // The match is by place, not by ID: a record at the default path takes over the ID of the
    // manifest there now, and the active ID follows if it pointed at the old one. This branch does
    // not save; the constructor's publish does.
    if (!samePath(canonicalText(record.path), canonicalDefault)) continue;
    const UUID old = record.libraryID;
    record.libraryID = manifest->libraryID;
    record.isLocalDefault = true;
    record.path = canonicalDefault;
    if (activeLibraryID.value() == old) activeLibraryID.set(manifest->libraryID);
    return;
  }
  // The default's ID is already listed under another path. A second record with it would make
  // lookups by ID ambiguous, so none is added.
  if (std::any_of(records_.begin(), records_.end(),
                  [&](const Record& record) { return record.libraryID == manifest->libraryID; })) {
    return;
  }
  records_.push_back({manifest->libraryID, localDefaultURL_.stem().string(), canonicalDefault, std::nullopt,
                      true, std::nullopt});
  // A newly listed default becomes active only when nothing else was, so a saved choice survives.
  if (!activeLibraryID.value()) activeLibraryID.set(manifest->libraryID);
  save();
}

void ShootingLibraryCatalog::restoreActiveLibrary() {
  const auto active = activeLibraryID.value();
  if (!active) return;
  const auto record =
      std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.libraryID == *active; });
  if (record == records_.end()) return;
  const auto url = resolve(*record);
  if (!url) return;
  // The store already has this library open, so no switch is needed.
  if (samePath(canonicalText(store_.root()), canonicalText(*url))) return;
  if (store_.switchLibrary(*url)) return;
  // The switch was refused, so the active ID follows the library the store still has open, or is
  // cleared when that one has no readable manifest.
  const auto open = LibraryManifestStorage::read(store_.root());
  activeLibraryID.set(open ? std::optional<UUID>(open->libraryID) : std::nullopt);
  save();
}

void ShootingLibraryCatalog::publish() {
  applyIdentityReconcile();
  const auto open = LibraryManifestStorage::read(store_.root());
  // The open library wins over the saved ID, which is used only when the manifest at the store's
  // root cannot be read.
  const std::optional<UUID> active = open ? std::optional<UUID>(open->libraryID) : activeLibraryID.value();
  activeLibraryID.set(active);

  // First pass: brings the records up to date from the manifests that can be read. An offline
  // library is skipped and keeps its last known name and path, so it can still be shown and found
  // again.
  for (Record& record : records_) {
    const auto url = resolve(record);
    if (!url) continue;
    const auto manifest = LibraryManifestStorage::read(*url);
    if (!manifest) continue;
    // A manifest without a display name also clears the record's custom name.
    record.customName = normalized(manifest->displayName);
    const std::string path = canonicalText(*url);
    if (record.path != path) record.path = path;
  }

  std::vector<Entry> built;
  built.reserve(records_.size());
  for (const Record& record : records_) {
    const auto url = resolve(record);
    const auto manifest = url ? LibraryManifestStorage::read(*url) : std::nullopt;
    Entry entry;
    entry.libraryID = record.libraryID;
    entry.name = presentationName(record, manifest);
    entry.url = url;
    entry.kind = url ? KelmoraLibraryVolume::kind(*url) : KelmoraLibraryVolumeKind::unknown;
    // Available needs a readable manifest, not just a folder: a resolved place without one still
    // gets a URL but is shown as offline.
    entry.available = manifest.has_value();
    entry.isLocalDefault = record.isLocalDefault;
    entry.isActive = active && *active == record.libraryID;
    built.push_back(std::move(entry));
  }
  const TextCollator collator({}, {CollationStrength::accents, true});
  // The local default comes first, the others by name in collation order. Names that compare equal
  // keep the order of their records, so the list does not shuffle between publishes.
  std::stable_sort(built.begin(), built.end(), [&](const Entry& a, const Entry& b) {
    if (a.isLocalDefault != b.isLocalDefault) return a.isLocalDefault;
    return collator.less(a.name, b.name);
  });
  entries.set(std::move(built));
  save();
}

// Finds the library's place from its bookmark and stored path. A result does not mean that a
// library is there; callers read the manifest or let the store's switch decide.
std::optional<fs::path> ShootingLibraryCatalog::resolve(const Record& record) {
  const auto url = KelmoraLibraryPathDisplay::resolvedURL(bookmarkPath(record), record.path);
  if (!url) return std::nullopt;
  // Security scope is a no-op here; the entry still records which URL was first taken for the library.
  if (record.bookmark && !accessed_.contains(record.libraryID)) accessed_.emplace(record.libraryID, *url);
  return url;
}

bool ShootingLibraryCatalog::isLocalDefaultPackage(const fs::path& url) const {
  return samePath(canonicalText(url), canonicalText(localDefaultURL_));
}

// Adds or updates the record for the library at `url` and makes it the active one. The ID comes
// from the manifest, so a library that was moved updates its existing record instead of gaining a
// second. Without a readable manifest nothing changes.
void ShootingLibraryCatalog::remember(const fs::path& url, bool isLocalDefault) {
  const auto manifest = LibraryManifestStorage::read(url);
  if (!manifest) return;
  auto bookmark = FolderBookmark::create(url);
  const std::string name = KelmoraLibraryPackage::standardized(url).stem().string();
  const auto customName = normalized(manifest->displayName);
  const auto existing = std::find_if(records_.begin(), records_.end(),
                                     [&](const Record& r) { return r.libraryID == manifest->libraryID; });
  if (existing != records_.end()) {
    existing->name = name;
    existing->path = url.string();
    existing->customName = customName;
    // When no new bookmark could be made, the old one is kept.
    if (bookmark) existing->bookmark = std::move(*bookmark);
    // The flag is only ever set here, so passing false does not take the default mark from a
    // record that has it.
    if (isLocalDefault) existing->isLocalDefault = true;
  } else {
    records_.push_back({manifest->libraryID, name, url.string(),
                        bookmark ? std::optional(std::move(*bookmark)) : std::nullopt, isLocalDefault,
                        customName});
  }
  activeLibraryID.set(manifest->libraryID);
  save();
}

void ShootingLibraryCatalog::save() {
  // Blocked when load could not keep the old file aside. The catalog goes on working in memory,
  // but its changes are not written.
  if (saveBlocked_) return;
  writer_.save(
      KnownLibrariesFile{KnownLibrariesFile::currentFormatVersion, activeLibraryID.value(), records_});
}

// Answers from the entries of the last publish, so a change to the records shows here only after
// the next one. An active library that is offline may have no URL.
std::optional<fs::path> ShootingLibraryCatalog::activeURL() const {
  for (const Entry& entry : entries.value()) {
    if (entry.isActive) return entry.url;
  }
  return std::nullopt;
}

std::string ShootingLibraryCatalog::activeName() const {
  for (const Entry& entry : entries.value()) {
    if (entry.isActive) return entry.name;
  }
  return libraryText("shooting.library.local");
}

KelmoraLibraryVolumeKind ShootingLibraryCatalog::activeKind() const {
  for (const Entry& entry : entries.value()) {
    if (entry.isActive) return entry.kind;
  }
  return KelmoraLibraryVolume::kind(store_.root());
}

// The user-facing catalog operations: create, open, register, activate, forget, rename, transfer.

std::expected<void, Error> ShootingLibraryCatalog::createLibrary(const fs::path& url) {
  const fs::path root = KelmoraLibraryPackage::standardized(url);
  if (!KelmoraLibraryPackage::hasPackageExtension(root)) return std::unexpected(Error::invalid);
  // Must come before any use of undo, which removes the whole tree at root: past this check, what
  // stands there is taken to be this call's own.
  if (somethingExists(root)) return std::unexpected(Error::alreadyExists);
  auto undo = [&](Error error) {
    // The creation has failed and reports `error`. A half-made package that cannot be removed holds
    // nothing of the user's: a second creation there is told it exists, and no catalog entry names it.
    (void)FileSystem::removeTree(root);
    return std::unexpected(error);
  };
  if (!FileSystem::createDirectories(root)) return undo(Error::writeFailed);
  // The manifest is written before the switch, as remember reads the library's ID from it.
  if (!LibraryManifestStorage::ensure(root)) return undo(Error::writeFailed);
  if (auto switched = store_.switchLibrary(root); !switched) return undo(mapSwitchError(switched.error()));
  remember(root, false);
  publish();
  return {};
}

std::expected<void, Error> ShootingLibraryCatalog::openLibrary(const fs::path& url) {
  const fs::path root = KelmoraLibraryPackage::standardized(url);
  if (!LibraryManifestStorage::read(root)) return std::unexpected(Error::invalid);
  if (!KelmoraLibraryPackage::hasPackageExtension(root)) return std::unexpected(Error::invalid);
  // Switching comes before remember, so a library the store refuses is neither listed nor made
  // active.
  if (auto switched = store_.switchLibrary(root); !switched)
    return std::unexpected(mapSwitchError(switched.error()));
  remember(root, isLocalDefaultPackage(root));
  publish();
  return {};
}

std::expected<void, Error> ShootingLibraryCatalog::registerLibrary(const fs::path& url) {
  const fs::path root = KelmoraLibraryPackage::standardized(url);
  if (!KelmoraLibraryPackage::hasPackageExtension(root)) return std::unexpected(Error::invalid);
  if (!LibraryManifestStorage::read(root)) return std::unexpected(Error::invalid);
  remember(root, isLocalDefaultPackage(root));
  // remember has just made this library active although the store was not switched. publish sets
  // the active ID back to the library the store has open, if its manifest can be read.
  publish();
  return {};
}

std::expected<void, Error> ShootingLibraryCatalog::activate(const UUID& libraryID) {
  const auto record = std::find_if(records_.begin(), records_.end(),
                                   [&](const Record& r) { return r.libraryID == libraryID; });
  if (record == records_.end()) return std::unexpected(Error::unavailable);
  const auto url = resolve(*record);
  if (!url) {
    // The place is gone, so the entries are rebuilt to show the library as it is now before the
    // failure is returned.
    publish();
    return std::unexpected(Error::unavailable);
  }
  if (auto switched = store_.switchLibrary(*url); !switched)
    return std::unexpected(mapSwitchError(switched.error()));
  remember(*url, isLocalDefaultPackage(*url));
  publish();
  return {};
}

std::expected<void, Error> ShootingLibraryCatalog::activateLocalDefault() {
  const auto record =
      std::find_if(records_.begin(), records_.end(), [](const Record& r) { return r.isLocalDefault; });
  if (record != records_.end()) return activate(record->libraryID);
  // No record is marked as the default, so its folder is opened directly and remember then lists
  // it.
  if (auto switched = store_.switchLibrary(localDefaultURL_); !switched) {
    return std::unexpected(mapSwitchError(switched.error()));
  }
  remember(localDefaultURL_, isLocalDefaultPackage(localDefaultURL_));
  publish();
  return {};
}

std::expected<void, Error> ShootingLibraryCatalog::forget(const UUID& libraryID) {
  const auto record = std::find_if(records_.begin(), records_.end(),
                                   [&](const Record& r) { return r.libraryID == libraryID; });
  // An unknown ID counts as already forgotten, and the local default cannot be forgotten; both
  // return success without a change.
  if (record == records_.end() || record->isLocalDefault) return {};
  if (activeLibraryID.value() == libraryID) {
    // Forgetting the active library means switching away from it, which is refused while a
    // shooting is active.
    if (store_.hasActiveShooting()) return std::unexpected(Error::activeShooting);
    const auto local =
        std::find_if(records_.begin(), records_.end(), [](const Record& r) { return r.isLocalDefault; });
    const auto url = local != records_.end() ? resolve(*local) : std::nullopt;
    // Without a default to move to, the store would stay on a library the catalog no longer lists.
    if (!url) return std::unexpected(Error::unavailable);
    // The store moves to the default before the record is erased, so a refused switch leaves the
    // library listed and active.
    if (auto switched = store_.switchLibrary(*url); !switched) {
      return std::unexpected(mapSwitchError(switched.error()));
    }
  }
  std::erase_if(records_, [&](const Record& r) { return r.libraryID == libraryID; });
  save();
  // The active ID may still name the erased library here; publish replaces it with that of the
  // library now open.
  publish();
  return {};
}

std::expected<void, Error> ShootingLibraryCatalog::renameActiveLibrary(const std::string& name) {
  const auto trimmed = normalized(name);
  // The length is checked after trimming and in grapheme clusters, so an accented letter or a
  // joined emoji counts as one character.
  if (!trimmed || graphemeClusterCount(*trimmed) > maxNameLength) return std::unexpected(Error::invalidName);
  const fs::path root = store_.root();
  auto manifest = LibraryManifestStorage::read(root);
  if (!manifest) return std::unexpected(Error::unavailable);
  manifest->displayName = *trimmed;
  manifest->updatedAt = Date::now().wholeSeconds();
  // The manifest holds the name that publish reads back, so it is written first; if that fails,
  // the record keeps the old name.
  if (!LibraryManifestStorage::write(*manifest, root)) return std::unexpected(Error::writeFailed);
  const auto record = std::find_if(records_.begin(), records_.end(),
                                   [&](const Record& r) { return r.libraryID == manifest->libraryID; });
  if (record != records_.end()) record->customName = *trimmed;
  publish();
  return {};
}

std::optional<fs::path> ShootingLibraryCatalog::transferURL(const UUID& libraryID) const {
  for (const Entry& entry : entries.value()) {
    if (entry.libraryID != libraryID) continue;
    // The active library is no transfer target, and neither is one without a readable manifest as
    // of the last publish.
    if (entry.available && !entry.isActive) return entry.url;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kelmora
