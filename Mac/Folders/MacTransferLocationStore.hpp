#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

  explicit MacTransferLocationStore(std::shared_ptr<Defaults> defaults);

  const UUID& primaryID() const { return primaryID_; }
  // The primary id first, then the granted ids in the order they were added.
  std::vector<UUID> allLocationIDs() const;
  // Every location in display order, primary first.
  std::vector<TransferLocationRoot> roots(SecurityScopedFolderAccess& primaryAccess) const;
  // The location's folder now, or nothing for an unknown id.
  std::optional<TransferLocationRoot> resolvedRoot(const UUID& id,
                                                   SecurityScopedFolderAccess& primaryAccess) const;

  // Grants a folder (already a location: its id). Returns the location's id.
  UUID addGranted(const std::filesystem::path& folder);
  void removeGranted(const UUID& id);

  // False when some stored location could not be read (kept aside under "<key>.unreadable"): the ids
  // then are not all the locations there are, and nothing may be dropped for being unknown.
  bool loadedCompletely() const { return loadedCompletely_; }

  // The last path component of a folder, "/" for the root.
  static std::string displayName(const std::filesystem::path& folder);

 private:
  void persistUnlocked();

  std::shared_ptr<Defaults> defaults_;
  mutable std::mutex lock_;
  UUID primaryID_;
  std::vector<TransferLocationRecord> granted_;
  std::map<UUID, std::unique_ptr<SecurityScopedFolderAccess>> grantedAccess_;
  bool loadedCompletely_ = true;
};

}  // namespace kelmora
