#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class Defaults;

// One folder the user granted to paired phones.
struct TransferLocationRecord {
  UUID id;
  std::string displayName;
  std::string pathHint;
  std::optional<std::vector<std::uint8_t>> bookmarkData;
  friend bool operator==(const TransferLocationRecord&, const TransferLocationRecord&) = default;
};
void to_json(nlohmann::json& j, const TransferLocationRecord& value);
void from_json(const nlohmann::json& j, TransferLocationRecord& value);

// What adding (or renewing) a folder came to. `message` is set for `rejected` only: why the folder cannot
// be used, in the user's words.
struct AddTransferLocationResult {
  enum class Kind { added, alreadyPresent, rejected };
  Kind kind = Kind::rejected;
  UUID id;
  std::string message;
  static AddTransferLocationResult added(UUID id) { return {Kind::added, id, {}}; }
  static AddTransferLocationResult alreadyPresent(UUID id) { return {Kind::alreadyPresent, id, {}}; }
  static AddTransferLocationResult rejected(std::string message) {
    return {Kind::rejected, {}, std::move(message)};
  }
  friend bool operator==(const AddTransferLocationResult&, const AddTransferLocationResult&) = default;
};

// One library row as the settings show it.
struct TransferLocationRow {
  UUID id;
  std::string displayName;
  std::string pathCaption;
  bool isPrimary = false;
  std::optional<std::string> availabilityNote;  // why it cannot be written now, in the user's words
  bool needsRenewal = false;
  friend bool operator==(const TransferLocationRow&, const TransferLocationRow&) = default;
};

// A location as the browse service meets it: its id, name and the folder it resolves to now.
struct TransferLocationRoot {
  UUID id;
  std::string displayName;
  std::filesystem::path url;
  SecurityScopedFolderAccess::Availability availability = SecurityScopedFolderAccess::Availability::available;
};

// The library of transfer locations: the primary location (always the receiver's default save folder,
// whose access is passed in) and the granted folders, stored under "transferLocations.granted.v1"
// (records that do not decode are skipped, and the stored value kept aside). Thread-safe (one lock).
class MacTransferLocationStore {
 public:
  static constexpr std::string_view primaryIDKey = "transferLocations.primaryID";
  static constexpr std::string_view grantedKey = "transferLocations.granted.v1";

  // `localize` turns the folder status keys into the user's words (default: the key itself).
  explicit MacTransferLocationStore(std::shared_ptr<Defaults> defaults,
                                    std::function<std::string(std::string_view key)> localize = {});
  ~MacTransferLocationStore();

  const UUID& primaryID() const { return primaryID_; }
  // The primary id first, then the granted ids in the order they were added.
  std::vector<UUID> allLocationIDs() const;
  // Every location in display order, primary first.
  std::vector<TransferLocationRoot> roots(SecurityScopedFolderAccess& primaryAccess);
  // The location's folder now, or nothing for an unknown id.
  std::optional<TransferLocationRoot> resolvedRoot(const UUID& id, SecurityScopedFolderAccess& primaryAccess);

  // The library's rows: the primary first, then the granted locations in the order they were added.
  // Accesses are not checked again here.
  std::vector<TransferLocationRow> rows(SecurityScopedFolderAccess& primaryAccess) const;

  // Grants a folder the user just chose. The same path as the primary or a working location is
  // `alreadyPresent`; the stored path of a location whose access was lost renews that location; a
  // folder that cannot be written is `rejected` and nothing is stored. A folder inside or around another
  // location is a location of its own.
  AddTransferLocationResult addGranted(const std::filesystem::path& folder,
                                       SecurityScopedFolderAccess& primaryAccess);
  // Points a granted location at a newly chosen folder, keeping its id (so its permissions and
  // destinations stay). A folder that already is another working location is `alreadyPresent`.
  AddTransferLocationResult reauthorize(const UUID& id, const std::filesystem::path& folder);
  void removeGranted(const UUID& id);
  // Checks every granted location again; one that does not work is restored from its bookmark.
  void refreshGrantedAccess();

  // False when some stored location could not be read (kept aside under "<key>.unreadable"): the ids
  // then are not all the locations there are, and nothing may be dropped for being unknown.
  bool loadedCompletely() const { return loadedCompletely_; }

  // The folder's name, trimmed, unless that is blank or looks like a path: then its last path component
  // as it stands ("/" for the root).
  static std::string displayName(const std::filesystem::path& folder);

 private:
  void persist();
  void attachBookmarkCallback(const UUID& id, SecurityScopedFolderAccess& access);
  // Accesses report re-made bookmarks while the lock is held (a check may resolve a bookmark anew): the
  // report waits here and is written once the lock is free.
  void applyPendingBookmarks();
  std::string text(std::string_view key) const;
  std::string rejectionMessage(const SecurityScopedFolderAccess& access) const;
  TransferLocationRow row(const UUID& id, std::string name, const SecurityScopedFolderAccess* access,
                          const std::string& pathHint, bool isPrimary) const;

  std::shared_ptr<Defaults> defaults_;
  std::function<std::string(std::string_view)> localize_;
  mutable std::mutex lock_;
  UUID primaryID_;
  std::vector<TransferLocationRecord> granted_;
  std::map<UUID, std::unique_ptr<SecurityScopedFolderAccess>> grantedAccess_;
  bool loadedCompletely_ = true;
  std::mutex persistLock_;  // one write at a time, so an older copy never lands after a newer one
  std::mutex pendingLock_;
  std::vector<std::pair<UUID, std::optional<std::vector<std::uint8_t>>>> pendingBookmarks_;
};

}  // namespace kelmora
