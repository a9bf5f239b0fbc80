/*
 * Keeps two parallel structures under one lock: the ordered records that are saved, and a map from
 * the same ids to live folder accesses. Adding or renewing tries the chosen folder on a fresh
 * access outside the lock and stores it only once it proves writable. Bookmark changes reported by
 * an access go into a queue with its own lock and are merged after the main lock is free. Saving
 * takes the main lock too, so both merging and saving must start without it.
 */
#include "Mac/Folders/MacTransferLocationStore.hpp"

#include <algorithm>
#include <utility>

#include "Mac/Folders/UnreadableValue.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Folders/FilesFolderDisplayPath.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// Purely lexical, so links are not resolved: "/home/a/../b/" becomes "/home/b/" and then
// "/home/b". The size test keeps "/" from shrinking to an empty string.
std::string standardized(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Paths compare as text, a composed and a decomposed spelling of one name being the same.
bool samePath(const std::string& a, const std::string& b) {
  return normalizedNFC(a) == normalizedNFC(b);
}

// Compares the folder the access would write to now, which can differ from the path stored in its
// record. The caller passes a path that is already standardized; no writable folder means no
// match.
bool writesInto(SecurityScopedFolderAccess& access, const std::string& path) {
  const auto url = access.urlForWriting();
  return url && samePath(standardized(*url), path);
}

// Being available is not enough: the access must also yield a folder to write into.
bool isAccepted(SecurityScopedFolderAccess& access) {
  return access.availability() == SecurityScopedFolderAccess::Availability::available &&
         access.urlForWriting().has_value();
}

}  // namespace

void to_json(nlohmann::json& j, const TransferLocationRecord& v) {
  JsonObjectWriter w(j);
  w.field("id", v.id);
  w.field("displayName", v.displayName);
  w.field("pathHint", v.pathHint);
  if (v.bookmarkData) w.field("bookmarkData", base64Encode(*v.bookmarkData));
}

void from_json(const nlohmann::json& j, TransferLocationRecord& v) {
  JsonObjectReader r(j);
  r.required("id", v.id);
  r.required("displayName", v.displayName);
  r.required("pathHint", v.pathHint);
  std::optional<std::string> bookmark;
  r.optional("bookmarkData", bookmark);
  v.bookmarkData.reset();
  if (bookmark) {
    v.bookmarkData = base64Decode(*bookmark);
    // Broken Base64 fails the whole record, so it counts as unreadable instead of loading without
    // its bookmark.
    if (!v.bookmarkData) throw JsonDecodeError(JsonErrorKind::invalidValue, "not Base64", "bookmarkData");
  }
}

MacTransferLocationStore::MacTransferLocationStore(std::shared_ptr<Defaults> defaults,
                                                   std::function<std::string(std::string_view)> localize)
    : defaults_(std::move(defaults)), localize_(std::move(localize)) {
  const auto storedID = defaults_->string(primaryIDKey);
  if (auto parsed = storedID ? UUID::parse(*storedID) : std::nullopt) {
    primaryID_ = *parsed;
  } else {
    // A missing or unparsable id is replaced and saved at once, so the primary location has the
    // same id at the next start. It is settled before the granted list is read because records are
    // compared with it below.
    primaryID_ = UUID::random();
    defaults_->setString(primaryIDKey, primaryID_.string());
  }
  if (auto data = defaults_->data(grantedKey)) {
    auto parsed = parseJsonText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (parsed && parsed->is_array()) {
      for (const auto& element : *parsed) {
        auto record = decodeJsonValue<TransferLocationRecord>(element);
        if (!record) {
          loadedCompletely_ = false;
          continue;
        }
        // The primary's id and repeated ids are dropped, the first record winning. These records
        // did decode, so they do not count as an incomplete load.
        if (record->id == primaryID_ || grantedAccess_.count(record->id) > 0) continue;
        auto access = std::make_unique<SecurityScopedFolderAccess>(record->pathHint, record->bookmarkData);
        // Attached after the restore: a bookmark re-made while restoring is recorded at the next change.
        attachBookmarkCallback(record->id, *access);
        // Uses record->id, so it has to come before the record is moved into the list.
        grantedAccess_[record->id] = std::move(access);
        granted_.push_back(std::move(*record));
      }
    } else {
      loadedCompletely_ = false;
    }
    // What could not be read is kept before the next change writes the list anew.
    if (!loadedCompletely_) keepUnreadableValueAside(*defaults_, grantedKey, *data);
  }
}

// The callbacks capture this store, so each is cleared before its access is stopped and can no
// longer reach a store being destroyed.
MacTransferLocationStore::~MacTransferLocationStore() {
  for (auto& [id, access] : grantedAccess_) {
    access->onBookmarkDataChanged = nullptr;
    access->stop();
  }
}

std::string MacTransferLocationStore::text(std::string_view key) const {
  return localize_ ? localize_(key) : std::string(key);
}

// The access's own status text is used as a key when it has one; the two general keys are the
// fallback.
std::string MacTransferLocationStore::rejectionMessage(const SecurityScopedFolderAccess& access) const {
  if (!access.statusText().empty()) return text(access.statusText());
  return text(access.availability() == SecurityScopedFolderAccess::Availability::needsReselection
                  ? "mac.folder.needs_reselection"
                  : "mac.folder.unavailable");
}

void MacTransferLocationStore::attachBookmarkCallback(const UUID& id, SecurityScopedFolderAccess& access) {
  access.onBookmarkDataChanged = [this, id](const std::optional<std::vector<std::uint8_t>>& bookmark) {
    // Takes only the pending lock. A refresh runs with the main lock held, and taking that one
    // again here would deadlock.
    std::lock_guard pending(pendingLock_);
    pendingBookmarks_.emplace_back(id, bookmark);
  };
}

void MacTransferLocationStore::applyPendingBookmarks() {
  std::vector<std::pair<UUID, std::optional<std::vector<std::uint8_t>>>> updates;
  {
    std::lock_guard pending(pendingLock_);
    // Swapping empties the queue in one step, so a report arriving during the merge waits for the
    // next call.
    updates.swap(pendingBookmarks_);
  }
  if (updates.empty()) return;
  {
    std::lock_guard lock(lock_);
    // Applied in the order reported, so the last of several bookmarks for one id stands. An empty
    // bookmark clears the stored one.
    for (const auto& [id, bookmark] : updates) {
      const auto record = std::find_if(granted_.begin(), granted_.end(),
                                       [&](const TransferLocationRecord& r) { return r.id == id; });
      // The location may have been removed while its report was waiting.
      if (record == granted_.end()) continue;
      record->bookmarkData = bookmark;
      if (const auto access = grantedAccess_.find(id); access != grantedAccess_.end()) {
        record->pathHint = access->second->displayPath();
      }
    }
  }
  persist();
}

std::vector<UUID> MacTransferLocationStore::allLocationIDs() const {
  std::lock_guard lock(lock_);
  std::vector<UUID> ids{primaryID_};
  for (const auto& record : granted_) ids.push_back(record.id);
  return ids;
}

std::vector<TransferLocationRoot> MacTransferLocationStore::roots(SecurityScopedFolderAccess& primaryAccess) {
  std::vector<TransferLocationRoot> out;
  // Works on a copy of the ids because resolvedRoot locks for each one. A location removed in
  // between resolves to nothing and is left out.
  for (const auto& id : allLocationIDs()) {
    if (auto root = resolvedRoot(id, primaryAccess)) out.push_back(std::move(*root));
  }
  return out;
}

std::optional<TransferLocationRoot> MacTransferLocationStore::resolvedRoot(
    const UUID& id, SecurityScopedFolderAccess& primaryAccess) {
  if (id == primaryID_) {
    // The caller owns the primary access, so it is refreshed without this store's lock and its
    // bookmark is not recorded here.
    const auto availability = primaryAccess.refresh();
    const fs::path url = primaryAccess.displayPath();
    return TransferLocationRoot{id, displayName(url), url, availability};
  }
  std::optional<TransferLocationRoot> root;
  {
    std::lock_guard lock(lock_);
    const auto access = grantedAccess_.find(id);
    if (access == grantedAccess_.end()) return std::nullopt;
    std::string name;
    for (const auto& record : granted_) {
      if (record.id == id) name = record.displayName;
    }
    // Refreshed before the path is read, so that the path and the availability describe the same
    // state.
    const auto availability = access->second->refresh();
    root = TransferLocationRoot{id, name, fs::path(access->second->displayPath()), availability};
  }
  applyPendingBookmarks();
  return root;
}

TransferLocationRow MacTransferLocationStore::row(const UUID& id, std::string name,
                                                  const SecurityScopedFolderAccess* access,
                                                  const std::string& pathHint, bool isPrimary) const {
  TransferLocationRow row;
  row.id = id;
  row.displayName = std::move(name);
  row.isPrimary = isPrimary;
  // Without a live access the stored path is shown, and the row carries neither a note nor a
  // renewal mark.
  row.pathCaption = access ? access->displayPath() : pathHint;
  if (access && access->availability() != SecurityScopedFolderAccess::Availability::available) {
    row.availabilityNote = rejectionMessage(*access);
    row.needsRenewal = access->availability() == SecurityScopedFolderAccess::Availability::needsReselection;
  }
  return row;
}

std::vector<TransferLocationRow> MacTransferLocationStore::rows(
    SecurityScopedFolderAccess& primaryAccess) const {
  std::vector<TransferLocationRow> out;
  out.push_back(row(primaryID_, displayName(primaryAccess.displayPath()), &primaryAccess,
                    primaryAccess.displayPath(), true));
  std::lock_guard lock(lock_);
  for (const auto& record : granted_) {
    const auto access = grantedAccess_.find(record.id);
    out.push_back(row(record.id, record.displayName,
                      access == grantedAccess_.end() ? nullptr : access->second.get(), record.pathHint,
                      false));
  }
  return out;
}

AddTransferLocationResult MacTransferLocationStore::addGranted(const fs::path& folder,
                                                               SecurityScopedFolderAccess& primaryAccess) {
  const std::string path = standardized(folder);
  // Both the shown path and the folder actually written to are compared, as either may be the one
  // the user chose.
  if (samePath(standardized(primaryAccess.displayPath()), path) || writesInto(primaryAccess, path)) {
    return AddTransferLocationResult::alreadyPresent(primaryID_);
  }
  std::optional<UUID> present;
  // A record with the chosen path but no working access. The search goes on after finding one,
  // since a later location that works takes precedence.
  std::optional<UUID> stale;
  {
    std::lock_guard lock(lock_);
    for (const auto& record : granted_) {
      const auto found = grantedAccess_.find(record.id);
      SecurityScopedFolderAccess* access = found == grantedAccess_.end() ? nullptr : found->second.get();
      // Catches a location whose write folder is the chosen one even when its stored path differs.
      if (access && writesInto(*access, path)) {
        present = record.id;
        break;
      }
      if (samePath(record.pathHint, path)) {
        if (access && access->availability() == SecurityScopedFolderAccess::Availability::available &&
            access->urlForWriting()) {
          present = record.id;
          break;
        }
        if (!stale) stale = record.id;
      }
    }
  }
  applyPendingBookmarks();
  if (present) return AddTransferLocationResult::alreadyPresent(*present);
  // Called with the lock free, since reauthorize takes it. If "/data/photos" lost its access and
  // the user picks "/data/photos/", both standardize alike, and the result is `added` with the old
  // id rather than a second location.
  if (stale) return reauthorize(*stale, folder);

  auto access = std::make_unique<SecurityScopedFolderAccess>(folder.string(), std::nullopt);
  const bool adopted = access->adoptUserSelected(folder);
  if (!adopted || !isAccepted(*access)) {
    // The message is built before stop, while the access still holds the status that explains the
    // refusal.
    auto refused = AddTransferLocationResult::rejected(rejectionMessage(*access));
    access->stop();
    return refused;
  }
  TransferLocationRecord record;
  record.id = UUID::random();
  record.displayName = displayName(folder);
  record.pathHint = access->displayPath();
  record.bookmarkData = access->bookmarkData();
  // Attached after the bookmark from adopting was copied into the record, so that first bookmark
  // is not queued as a change.
  attachBookmarkCallback(record.id, *access);
  {
    std::lock_guard lock(lock_);
    granted_.push_back(record);
    grantedAccess_[record.id] = std::move(access);
  }
  persist();
  return AddTransferLocationResult::added(record.id);
}

// Works in three stages: check under the lock, adopt the folder without it, then lock again to
// swap the access. The primary and unknown ids are refused with the reselection message.
AddTransferLocationResult MacTransferLocationStore::reauthorize(const UUID& id, const fs::path& folder) {
  const auto needsReselection = [&] {
    return AddTransferLocationResult::rejected(text("mac.folder.needs_reselection"));
  };
  if (id == primaryID_) return needsReselection();
  const std::string path = standardized(folder);
  std::optional<UUID> other;
  {
    std::lock_guard lock(lock_);
    if (std::none_of(granted_.begin(), granted_.end(), [&](const auto& r) { return r.id == id; })) {
      return needsReselection();
    }
    for (const auto& record : granted_) {
      // The location itself is skipped, so choosing its current folder again renews it instead of
      // reporting it as already present.
      if (record.id == id) continue;
      const auto found = grantedAccess_.find(record.id);
      if (found != grantedAccess_.end() && writesInto(*found->second, path)) {
        other = record.id;
        break;
      }
    }
  }
  applyPendingBookmarks();
  if (other) return AddTransferLocationResult::alreadyPresent(*other);

  auto access = std::make_unique<SecurityScopedFolderAccess>(folder.string(), std::nullopt);
  const bool adopted = access->adoptUserSelected(folder);
  if (!adopted || !isAccepted(*access)) {
    auto refused = AddTransferLocationResult::rejected(rejectionMessage(*access));
    access->stop();
    return refused;
  }
  attachBookmarkCallback(id, *access);
  std::unique_ptr<SecurityScopedFolderAccess> replaced;
  {
    std::lock_guard lock(lock_);
    const auto record =
        std::find_if(granted_.begin(), granted_.end(), [&](const auto& r) { return r.id == id; });
    // Checked a second time because the lock was free during adoption and the location may have
    // been removed meanwhile. The new access is then detached and stopped, not stored.
    if (record == granted_.end()) {
      access->onBookmarkDataChanged = nullptr;
      access->stop();
      return needsReselection();
    }
    record->displayName = displayName(folder);
    record->pathHint = access->displayPath();
    record->bookmarkData = access->bookmarkData();
    // Creates an empty slot if the id had no access, which is why `replaced` may be null below.
    auto& slot = grantedAccess_[id];
    replaced = std::move(slot);
    slot = std::move(access);
  }
  // The old access is retired only after the new one is in place, and outside the lock.
  if (replaced) {
    replaced->onBookmarkDataChanged = nullptr;
    replaced->stop();
  }
  persist();
  return AddTransferLocationResult::added(id);
}

void MacTransferLocationStore::removeGranted(const UUID& id) {
  if (id == primaryID_) return;
  std::unique_ptr<SecurityScopedFolderAccess> removed;
  {
    std::lock_guard lock(lock_);
    std::erase_if(granted_, [&](const TransferLocationRecord& record) { return record.id == id; });
    if (const auto access = grantedAccess_.find(id); access != grantedAccess_.end()) {
      // Moved out so that stopping happens after the lock is released. Clearing the callback first
      // keeps a late report for this id out of the queue.
      removed = std::move(access->second);
      grantedAccess_.erase(access);
    }
  }
  if (removed) {
    removed->onBookmarkDataChanged = nullptr;
    removed->stop();
  }
  persist();
}

void MacTransferLocationStore::refreshGrantedAccess() {
  {
    // Checked under the lock: the browse handlers use the same accesses from the main queue.
    std::lock_guard lock(lock_);
    for (auto& [id, access] : grantedAccess_) access->refresh();
  }
  applyPendingBookmarks();
}

std::string MacTransferLocationStore::displayName(const fs::path& folder) {
  const std::string path = standardized(folder);
  // Linux keeps no localized folder names: the name on disk is the one a file manager shows.
  const std::string name = fs::path(path).filename().string();
  // Only a path without a last component, such as "/", gets here.
  if (name.empty()) return path;
  const std::string trimmed = trimmingWhitespaceAndNewlines(name);
  // " Photos " becomes "Photos", while a name of spaces only trims to nothing and is returned
  // untrimmed.
  if (!trimmed.empty() && !FilesFolderDisplayPath::looksLikeInternalPOSIXPath(trimmed) &&
      trimmed.find('/') == std::string::npos) {
    return trimmed;
  }
  return name;
}

void MacTransferLocationStore::persist() {
  // The write lock is taken before the copy, not just before the write: with two callers, the
  // second copies after the first has written, so the newest list lands last. Callers must hold
  // neither lock.
  std::lock_guard writing(persistLock_);
  std::vector<TransferLocationRecord> copy;
  {
    std::lock_guard lock(lock_);
    copy = granted_;
  }
  auto encoded = encodeJson(copy);
  // If encoding fails, the list stored earlier stays untouched.
  if (!encoded) return;
  defaults_->setData(grantedKey, Defaults::Bytes(encoded->begin(), encoded->end()));
}

}  // namespace kelmora
