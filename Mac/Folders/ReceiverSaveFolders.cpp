/*
 * Picks where received files are written and keeps those choices in the defaults store. The
 * constructor loads the stored paths, bookmarks and device records; after that a decision asks the
 * preferred folder's access for a writable URL, then the fallback's, then takes the fallback root.
 * Accesses are cached per device and built from its record on first use, and a callback on them
 * writes a changed bookmark back to that record. Public methods that touch this shared state take
 * the one mutex, while those ending in Unlocked expect it to be held. The mutex is not recursive,
 * so a public locking method must never be called from inside a locked section.
 */
#include "Mac/Folders/ReceiverSaveFolders.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "Mac/Folders/UnreadableValue.hpp"
#include "Mac/Foundation/ReceiverLocalize.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Identity/DeviceDisplayName.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/IncomingFileWriterSanitize.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;
using Availability = SecurityScopedFolderAccess::Availability;

namespace {

const Logger& log() {
  static const Logger logger("app.kelmora", "folders");
  return logger;
}

// Gives two spellings of one folder the same text for comparison: "/a/./b/" becomes "/a/b/" and
// then "/a/b". The size check keeps "/" from being cut to nothing. Only the text is worked on, so
// symbolic links are not followed.
std::string standardized(const std::string& path) {
  std::string text = fs::path(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Creates a folder and reports whether it was not there before; failures are left to the writer.
bool createFolder(const fs::path& folder) {
  // The error code overloads report a failed look as false instead of throwing.
  std::error_code ec;
  // The rows are rebuilt after every received file's header, for every paired phone: a folder that is
  // there costs one look, not a make of each folder on its path.
  if (fs::is_directory(folder, ec)) return false;
  // Taken before the folder is made, since afterwards old and new look alike. Where a plain file
  // sits at the path, this is true and the function answers false.
  const bool existed = fs::exists(folder, ec);
  // The answer below looks at the folder itself: one that could not be made reads as not made.
  (void)FileSystem::createDirectories(folder);
  return !existed && fs::is_directory(folder, ec);
}

// Explains a fallback with catalog text. A preferred folder that must be chosen again gives its
// own status key, or the general one when that is empty; any other reason gives the composed text
// naming both the preferred and the chosen path.
std::string fallbackMessage(SecurityScopedFolderAccess& preferred, const fs::path& chosen,
                            const std::function<std::string(std::string_view)>& localize) {
  if (preferred.availability() == Availability::needsReselection) {
    const std::string& status = preferred.statusText();
    return localizedText(localize,
                         status.empty() ? std::string_view("mac.folder.needs_reselection") : status);
  }
  return formattedText(localize, "mac.folder.fallback_composed", preferred.displayPath(), chosen.string());
}

// The old product folder's name, wherever it occurs in a stored path, becomes today's. True when the path
// changed.
bool renameLegacyPicturesFolder(std::string& path) {
  auto renamed = AppBrand::rewrittenLegacyPicturesPath(path);
  if (!renamed) return false;
  path = std::move(*renamed);
  return true;
}

}  // namespace

// Needs both marks in the path: "/Users/me/Pictures/Kelmora" is false because it lies in no
// container, and a container path without one of the two product folders is false too.
bool ReceiverSaveFolders::isLegacyContainerPicturesPath(std::string_view path) {
  return path.find("/Library/Containers/") != std::string_view::npos &&
         (path.find("/Pictures/Ambervane") != std::string_view::npos ||
          path.find("/Pictures/Kelmora") != std::string_view::npos);
}

// Takes no lock, as no other thread can hold the object yet. The order matters: the fallback root
// and its access must exist before the default folder is resolved, because that decision may fall
// back to them.
ReceiverSaveFolders::ReceiverSaveFolders(std::shared_ptr<Defaults> defaults, Options options)
    : defaults_(std::move(defaults)), options_(std::move(options)) {
  if (auto data = defaults_->data(deviceFoldersKey)) {
    auto parsed = parseJsonText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (parsed && parsed->is_object()) {
      for (const auto& [deviceID, value] : parsed->items()) {
        // Records are decoded one by one, so a bad one costs only itself: of three records with
        // one bad, two are loaded.
        if (auto settings = decodeJsonValue<DeviceFolderSettings>(value)) {
          deviceFolders_.emplace(deviceID, std::move(*settings));
        } else {
          // The device's record is lost at the next save unless the value is kept aside then.
          log().notice("FOLDERS skipped device folder settings that do not decode");
          // Copies the whole stored value, not just the bad record, so that the next save can set
          // aside exactly what was read. It is a copy because a later record in the loop may fail
          // as well and need the data again.
          unreadableDeviceFolders_ = *data;
        }
      }
    } else {
      unreadableDeviceFolders_ = std::move(*data);
      log().error("FOLDERS unreadable device folder settings kept aside at next save");
    }
  }

  // Made before its access is built, so the access meets an existing folder when creation
  // succeeds.
  createFolder(options_.defaultFallbackRoot);
  scopedPicturesFallback_ =
      std::make_unique<SecurityScopedFolderAccess>(options_.defaultFallbackRoot.string(), std::nullopt);

  std::string savePath;
  const auto stored = defaults_->string(saveDirectoryKey);
  if (!stored || stored->empty() || isLegacyContainerPicturesPath(*stored)) {
    savePath = options_.defaultFallbackRoot.string();
    defaults_->setString(saveDirectoryKey, savePath);
  } else {
    savePath = *stored;
    // Rewrites the stored path's text only; whether it changed is not needed here.
    (void)renameLegacyPicturesFolder(savePath);
  }
  const auto storedBookmark = defaults_->data(saveDirectoryBookmarkKey);
  // The constructor of the access may already change the bookmark, before the callback is
  // attached; the comparison that follows catches that change.
  installDefaultUnlocked(std::make_unique<SecurityScopedFolderAccess>(savePath, storedBookmark));
  // A bookmark re-made while restoring (the disk came back at another place) is kept at once.
  if (scopedDefault_->bookmarkData() != storedBookmark) persistDefaultUnlocked();
  createFolder(resolveDefaultUnlocked().url);
}

void ReceiverSaveFolders::installDefaultUnlocked(std::unique_ptr<SecurityScopedFolderAccess> access) {
  scopedDefault_ = std::move(access);
  // Runs under the lock: the access is only ever called with it held.
  scopedDefault_->onBookmarkDataChanged = [this](const auto&) { persistDefaultUnlocked(); };
}

// Path and bookmark are written together, so the stored pair describes the same folder.
void ReceiverSaveFolders::persistDefaultUnlocked() {
  defaults_->setString(saveDirectoryKey, scopedDefault_->displayPath());
  persistDefaultBookmark(scopedDefault_->bookmarkData());
}

// A refresh can fire the bookmark callbacks, which change the device records and save them. They
// add or erase nothing in the two access maps, so the loops here stay valid; a callback that did
// so would break them.
void ReceiverSaveFolders::refreshAll() {
  std::lock_guard lock(lock_);
  scopedDefault_->refresh();
  scopedPicturesFallback_->refresh();
  for (auto& [id, access] : scopedPreferred_) access->refresh();
  for (auto& [id, access] : scopedFallback_) access->refresh();
}

std::filesystem::path ReceiverSaveFolders::saveDirectory() const {
  std::lock_guard lock(lock_);
  return scopedDefault_->displayPath();
}

// The lock is held for the whole of `body`, which therefore must not call back into a locking
// method such as saveDirectory() or it would block on itself. The reference is meant for use
// inside the call, as the lock no longer guards it afterwards.
void ReceiverSaveFolders::withDefaultAccess(const std::function<void(SecurityScopedFolderAccess&)>& body) {
  std::lock_guard lock(lock_);
  body(*scopedDefault_);
}

// Takes no lock and reads only the options, so it can be called while the lock is held, as the row
// building does.
std::string ReceiverSaveFolders::message(std::string_view key) const {
  return localizedText(options_.localize, key);
}

// The fallback comes as a function so that its access is fetched, and perhaps built, only when the
// preferred folder gives no URL.
ResolvedSaveFolder ReceiverSaveFolders::resolveEffectiveSaveDirectory(
    SecurityScopedFolderAccess& preferred, const std::function<SecurityScopedFolderAccess&()>& fallback,
    const fs::path& lastResort, const std::function<std::string(std::string_view)>& localize) {
  if (auto url = preferred.urlForWriting()) {
    createFolder(*url);
    return {*url, false, std::nullopt};
  }
  // Ends in a path in every case: without a writable fallback the last resort is taken as it is.
  fs::path chosen = fallback().urlForWriting().value_or(lastResort);
  createFolder(chosen);
  return {chosen, true, fallbackMessage(preferred, chosen, localize)};
}

ResolvedSaveFolder ReceiverSaveFolders::resolveDefault() {
  std::lock_guard lock(lock_);
  return resolveDefaultUnlocked();
}

ResolvedSaveFolder ReceiverSaveFolders::resolveDefaultUnlocked() {
  return resolveEffectiveSaveDirectory(
      *scopedDefault_, [this]() -> SecurityScopedFolderAccess& { return *scopedPicturesFallback_; },
      options_.defaultFallbackRoot, options_.localize);
}

// Joins a cleaned name and a shortened identifier: "Kitchen" with "ABCDEF1234" gives
// "Kitchen-ABCDEF12" when the cleaning has nothing to change. The identifier part keeps devices of
// the same name apart as long as their first 8 characters differ.
std::string ReceiverSaveFolders::perDeviceFallbackName(const std::string& displayName,
                                                       const std::string& deviceID) {
  namespace Sanitize = IncomingFileWriterSanitize;
  const std::string trimmed = trimmingWhitespaceAndNewlines(displayName);
  // "." and ".." are path steps rather than names, so they are treated like an empty name.
  std::string namePart = (trimmed.empty() || trimmed == "." || trimmed == "..")
                             ? std::string("iPhone")
                             : Sanitize::sanitizeFileName(trimmed);
  // The identifier is the phone's own text: its first 8 characters are cleaned like a name, so an ID such
  // as "/../../x" stays one harmless component.
  std::string idPart = std::string(prefixGraphemeClusters(deviceID, 8));
  for (char& c : idPart) {
    // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
    // negative, count as below 0x20 and turn into underscores. For the ID "/../../x" the loop
    // yields "_.._.._x".
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  // An empty identifier becomes "_", so the tail always has something after its dash.
  idPart = Sanitize::sanitizeFileName(idPart.empty() ? std::string("_") : idPart);
  const std::string tail = "-" + idPart;
  // Only the name part is fitted to the room left by the tail; the identifier is appended whole,
  // since it is what tells devices apart.
  std::string name = Sanitize::fittingStem(namePart, tail) + tail;
  // A last check on the joined text, as two harmless parts do not prove the whole is one; the
  // fixed name replaces it if it fails.
  if (!FileSystem::isSafeComponent(name)) name = "iPhone-device";
  return name;
}

fs::path ReceiverSaveFolders::perDeviceFallbackFolder(const std::string& displayName,
                                                      const std::string& deviceID) const {
  return options_.defaultFallbackRoot / perDeviceFallbackName(displayName, deviceID);
}

// Returns the device's cached preferred access, built on first use. `s` is read only then: later
// calls ignore it, so code that changes a stored path must also update the access or erase its
// slot. The lock must be held, and the reference lasts until the slot is erased.
SecurityScopedFolderAccess& ReceiverSaveFolders::preferredAccessUnlocked(const std::string& deviceID,
                                                                         const DeviceFolderSettings& s) {
  auto& slot = scopedPreferred_[deviceID];
  if (!slot) {
    slot = std::make_unique<SecurityScopedFolderAccess>(s.preferredPath, s.preferredBookmark);
    SecurityScopedFolderAccess* access = slot.get();
    // Looks the record up by ID at each call instead of holding an iterator, because the record
    // may be gone or may never have existed; then nothing is written. The raw pointer is good for
    // as long as the callback, which the access itself holds.
    auto remember = [this, deviceID, access] {
      const auto it = deviceFolders_.find(deviceID);
      if (it == deviceFolders_.end()) return;
      it->second.preferredPath = access->displayPath();
      it->second.preferredBookmark = access->bookmarkData();
      saveDeviceFoldersUnlocked();
    };
    // Catches a bookmark changed during construction, before the callback was attached.
    if (slot->bookmarkData() != s.preferredBookmark) remember();
    slot->onBookmarkDataChanged = [remember](const auto&) { remember(); };
  }
  return *slot;
}

// Works like the preferred side, but a stored path that is empty or in an old container is
// replaced by the device's own folder under the fallback root.
SecurityScopedFolderAccess& ReceiverSaveFolders::fallbackAccessUnlocked(const std::string& deviceID,
                                                                        const DeviceFolderSettings& s) {
  auto& slot = scopedFallback_[deviceID];
  if (!slot) {
    std::string path = s.fallbackPath;
    if (path.empty() || isLegacyContainerPicturesPath(path)) {
      // Uses the name last given to ensureDeviceFolders; after a restart, until that call is made
      // for the device, there is none and "iPhone" stands in.
      const auto name = pairedNames_.find(deviceID);
      path = perDeviceFallbackFolder(name == pairedNames_.end() ? std::string("iPhone") : name->second,
                                     deviceID);
    }
    slot = std::make_unique<SecurityScopedFolderAccess>(path, s.fallbackBookmark);
    SecurityScopedFolderAccess* access = slot.get();
    auto remember = [this, deviceID, access] {
      const auto it = deviceFolders_.find(deviceID);
      if (it == deviceFolders_.end()) return;
      it->second.fallbackPath = access->displayPath();
      it->second.fallbackBookmark = access->bookmarkData();
      saveDeviceFoldersUnlocked();
    };
    // A record without a fallback bookmark is left as it is here, so merely building the access
    // does not write a derived path into it.
    if (s.fallbackBookmark && slot->bookmarkData() != s.fallbackBookmark) remember();
    slot->onBookmarkDataChanged = [remember](const auto&) { remember(); };
  }
  return *slot;
}

// An absent ID and an ID without a record take the same default branch. `preferred` and `fallback`
// are the configured paths, while `resolved` is the folder to write into now.
DeviceDirectories ReceiverSaveFolders::directoriesForDevice(const std::optional<std::string>& deviceID) {
  std::lock_guard lock(lock_);
  DeviceDirectories out;
  const auto entry = deviceID ? deviceFolders_.find(*deviceID) : deviceFolders_.end();
  if (entry == deviceFolders_.end()) {
    out.preferred = scopedDefault_->displayPath();
    out.fallback = scopedPicturesFallback_->displayPath();
    out.resolved = resolveDefaultUnlocked();
    return out;
  }
  const std::string& id = entry->first;
  // A copy, because a bookmark callback during the decision may rewrite the stored record.
  const DeviceFolderSettings settings = entry->second;
  // A device whose preferred path equals the default folder shares the default's access, so a
  // folder just granted or re-found for the default serves the device too.
  SecurityScopedFolderAccess& preferred =
      standardized(settings.preferredPath) == standardized(scopedDefault_->displayPath())
          ? *scopedDefault_
          : preferredAccessUnlocked(id, settings);
  out.fallback = settings.fallbackPath;
  if (auto url = preferred.urlForWriting()) {
    createFolder(*url);
    out.resolved = {*url, false, std::nullopt};
  } else {
    SecurityScopedFolderAccess& fallback = fallbackAccessUnlocked(id, settings);
    const fs::path fallbackFolder = fallback.displayPath();
    // Only a direct child of the fallback root is made before its access is asked. A fallback
    // chosen elsewhere is not, so no folder is made at the path of, say, a disk that is not
    // mounted.
    if (IncomingFileWriterSanitize::isDirectChild(fallbackFolder, options_.defaultFallbackRoot)) {
      // The device's own folder inside the product folder is made when it is first needed.
      out.createdPerDeviceFallback = createFolder(fallbackFolder);
      // The access was built while the folder was missing, so it has to look again before it is
      // asked for a writable URL.
      if (out.createdPerDeviceFallback) fallback.refresh();
    }
    const fs::path chosen = fallback.urlForWriting().value_or(options_.defaultFallbackRoot);
    createFolder(chosen);
    out.resolved = {chosen, true, fallbackMessage(preferred, chosen, options_.localize)};
  }
  out.preferred = preferred.displayPath();
  return out;
}

// The name is remembered even for a device that already has a record, whose folders stay
// untouched. A new record copies the default folder's path and bookmark as they are now; choosing
// another default later does not change it.
DeviceFolderSettings ReceiverSaveFolders::ensureDeviceFolders(const std::string& deviceID,
                                                              const std::string& displayName) {
  std::lock_guard lock(lock_);
  pairedNames_[deviceID] = displayName;
  if (const auto it = deviceFolders_.find(deviceID); it != deviceFolders_.end()) return it->second;
  DeviceFolderSettings settings;
  settings.preferredPath = scopedDefault_->displayPath();
  settings.fallbackPath = perDeviceFallbackFolder(displayName, deviceID).string();
  settings.preferredBookmark = scopedDefault_->bookmarkData();
  deviceFolders_.emplace(deviceID, settings);
  saveDeviceFoldersUnlocked();
  return settings;
}

std::optional<DeviceFolderSettings> ReceiverSaveFolders::settings(const std::string& deviceID) const {
  std::lock_guard lock(lock_);
  const auto it = deviceFolders_.find(deviceID);
  if (it == deviceFolders_.end()) return std::nullopt;
  return it->second;
}

std::map<std::string, DeviceFolderSettings> ReceiverSaveFolders::deviceFolders() const {
  std::lock_guard lock(lock_);
  return deviceFolders_;
}

// Both accesses go along with the record, so a device paired again under this ID starts with fresh
// ones. The store is written only when there was a record to drop.
void ReceiverSaveFolders::removeDevice(const std::string& deviceID) {
  std::lock_guard lock(lock_);
  scopedPreferred_.erase(deviceID);
  scopedFallback_.erase(deviceID);
  pairedNames_.erase(deviceID);
  if (deviceFolders_.erase(deviceID) > 0) saveDeviceFoldersUnlocked();
}

void ReceiverSaveFolders::removeAllDevices() {
  std::lock_guard lock(lock_);
  scopedPreferred_.clear();
  scopedFallback_.clear();
  pairedNames_.clear();
  deviceFolders_.clear();
  saveDeviceFoldersUnlocked();
}

std::vector<PairedDeviceFolderRow> ReceiverSaveFolders::pairedDeviceFolderRows(
    const std::map<std::string, std::string>& pairedNames) {
  std::vector<PairedDeviceFolderRow> rows;
  for (const auto& [deviceID, storedName] : pairedNames) {
    PairedDeviceFolderRow row;
    row.deviceID = deviceID;
    const std::string trimmed = trimmingWhitespaceAndNewlines(storedName);
    row.name = DeviceDisplayName::isUserFacing(trimmed) ? trimmed : std::string("iPhone");
    // Called before the lock below is taken, because it takes the same lock itself.
    const DeviceDirectories directories = directoriesForDevice(deviceID);
    row.effectivePath = directories.resolved.url.string();
    row.usingFallbackNow = directories.resolved.usedFallback;
    std::lock_guard lock(lock_);
    if (const auto it = deviceFolders_.find(deviceID); it != deviceFolders_.end()) {
      row.preferredPath = it->second.preferredPath;
      row.fallbackPath = it->second.fallbackPath;
      SecurityScopedFolderAccess& access = preferredAccessUnlocked(deviceID, it->second);
      // Checks the folder again for the note, so the note tells the state at this moment.
      switch (access.refresh()) {
        case Availability::available:
          break;
        case Availability::temporarilyUnavailable:
          row.preferredAccessNote = message("mac.folder.unavailable");
          break;
        case Availability::needsReselection:
          row.preferredAccessNote =
              message(access.statusText().empty() ? std::string_view("mac.folder.needs_reselection")
                                                  : std::string_view(access.statusText()));
          break;
      }
    } else {
      // Without a record the row shows the default folder and the fallback path the device would
      // get; neither is stored or created here.
      row.preferredPath = scopedDefault_->displayPath();
      row.fallbackPath = perDeviceFallbackFolder(storedName, deviceID).string();
    }
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const PairedDeviceFolderRow& a, const PairedDeviceFolderRow& b) {
                     return compareCaseInsensitive(a.name, b.name) < 0;
                   });
  return rows;
}

// Reports the configured folder and the effective one side by side; they differ when a fallback is
// in use, and only then is the reason sent.
SaveDirectoryInfoPayload ReceiverSaveFolders::saveDirectoryInfo(const std::optional<std::string>& deviceID) {
  const DeviceDirectories directories = directoriesForDevice(deviceID);
  SaveDirectoryInfoPayload info;
  info.configuredPath = directories.preferred.string();
  info.effectivePath = directories.resolved.url.string();
  info.usingFallback = directories.resolved.usedFallback;
  if (info.usingFallback) info.message = directories.resolved.message;
  return info;
}

void ReceiverSaveFolders::saveDeviceFolders() {
  std::lock_guard lock(lock_);
  saveDeviceFoldersUnlocked();
}

// Saves directly rather than relying on the bookmark callback, so the new path is stored even if
// no bookmark change is signalled.
void ReceiverSaveFolders::adoptSaveDirectory(const fs::path& folder) {
  std::lock_guard lock(lock_);
  scopedDefault_->adoptUserSelected(folder);
  persistDefaultUnlocked();
}

DeviceFolderSettings ReceiverSaveFolders::adoptDeviceFolder(const std::string& deviceID,
                                                            const std::string& displayName, bool preferred,
                                                            const fs::path& folder) {
  // Must come before the lock, which it takes itself. It makes sure there is a record for the new
  // folder to go into.
  const DeviceFolderSettings before = ensureDeviceFolders(deviceID, displayName);
  std::lock_guard lock(lock_);
  SecurityScopedFolderAccess& access =
      preferred ? preferredAccessUnlocked(deviceID, before) : fallbackAccessUnlocked(deviceID, before);
  access.adoptUserSelected(folder);
  DeviceFolderSettings& stored = deviceFolders_[deviceID];
  // Only the chosen side is overwritten; the other keeps its path and bookmark.
  if (preferred) {
    stored.preferredPath = access.displayPath();
    stored.preferredBookmark = access.bookmarkData();
  } else {
    stored.fallbackPath = access.displayPath();
    stored.fallbackBookmark = access.bookmarkData();
  }
  saveDeviceFoldersUnlocked();
  return stored;
}

fs::path ReceiverSaveFolders::deviceFolderToShow(const std::string& deviceID, bool preferred) {
  const DeviceDirectories directories = directoriesForDevice(deviceID);
  std::lock_guard lock(lock_);
  DeviceFolderSettings s;
  if (const auto it = deviceFolders_.find(deviceID); it != deviceFolders_.end()) {
    s = it->second;
  } else {
    // A device without a record borrows the paths of the default decision for this call; no record
    // is created.
    s.preferredPath = directories.preferred.string();
    s.fallbackPath = directories.fallback.string();
  }
  SecurityScopedFolderAccess& access =
      preferred ? preferredAccessUnlocked(deviceID, s) : fallbackAccessUnlocked(deviceID, s);
  if (auto url = access.urlForWriting()) {
    createFolder(*url);
    return *url;
  }
  return preferred ? directories.preferred : directories.fallback;
}

void ReceiverSaveFolders::persistDefaultBookmark(const std::optional<std::vector<std::uint8_t>>& bookmark) {
  if (bookmark) {
    defaults_->setData(saveDirectoryBookmarkKey, *bookmark);
  } else {
    defaults_->remove(saveDirectoryBookmarkKey);
  }
}

// Runs over the records under one lock and changes stored text and cached accesses only; no folder
// is moved or created.
int ReceiverSaveFolders::migrateLegacyContainerFallbacksIfNeeded(
    const std::map<std::string, std::string>& pairedNames) {
  std::lock_guard lock(lock_);
  // Prefers the caller's names, then those seen since start, then "iPhone".
  const auto nameOf = [&](const std::string& deviceID) {
    if (auto given = pairedNames.find(deviceID); given != pairedNames.end()) return given->second;
    if (auto seen = pairedNames_.find(deviceID); seen != pairedNames_.end()) return seen->second;
    return std::string("iPhone");
  };
  int changed = 0;
  for (auto& [deviceID, settings] : deviceFolders_) {
    bool rewritten = false;
    if (isLegacyContainerPicturesPath(settings.fallbackPath)) {
      settings.fallbackPath = perDeviceFallbackFolder(nameOf(deviceID), deviceID).string();
      // The bookmark belongs to the old container folder and would not match the new path, so it
      // goes with it.
      settings.fallbackBookmark.reset();
      // Drops the cached access, which still holds the old path; the next use builds one from the
      // changed record.
      scopedFallback_.erase(deviceID);
      rewritten = true;
    } else if (renameLegacyPicturesFolder(settings.fallbackPath)) {
      scopedFallback_.erase(deviceID);
      rewritten = true;
    }
    if (renameLegacyPicturesFolder(settings.preferredPath)) {
      scopedPreferred_.erase(deviceID);
      rewritten = true;
    }
    // Counts devices, not paths: one with both its fallback and preferred path changed adds 1.
    if (rewritten) ++changed;
  }
  if (changed > 0) saveDeviceFoldersUnlocked();
  return changed;
}

// Encodes first, so a failure returns with the stored value and the one waiting to be set aside
// both untouched.
void ReceiverSaveFolders::saveDeviceFoldersUnlocked() {
  auto text = encodeJson(deviceFolders_);
  if (!text) return;
  // Has to happen before the write below replaces the stored value. The reset makes it happen
  // once, so later saves do not set the same old value aside again.
  if (unreadableDeviceFolders_) {
    keepUnreadableValueAside(*defaults_, deviceFoldersKey, *unreadableDeviceFolders_);
    unreadableDeviceFolders_.reset();
  }
  defaults_->setData(deviceFoldersKey, Defaults::Bytes(text->begin(), text->end()));
}

}  // namespace kelmora
