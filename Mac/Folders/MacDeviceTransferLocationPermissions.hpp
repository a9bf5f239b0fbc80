#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class Defaults;

// Which transfer locations each paired device may browse and send into, kept in user defaults as JSON
// under "deviceTransferLocationPermissions.v1" (device identifier -> sorted upper-case UUID texts).
// Device identifiers are trimmed; a blank one reads as nothing and writes nothing. Thread-safe: one lock
// around the map, never held while writing.
class MacDeviceTransferLocationPermissions {
 public:
  static constexpr std::string_view storageKey = "deviceTransferLocationPermissions.v1";
  static constexpr std::string_view migratedKey = "deviceTransferLocationPermissions.migrated.v1";

  explicit MacDeviceTransferLocationPermissions(std::shared_ptr<Defaults> defaults);

  std::set<UUID> allowedIDs(std::string_view deviceID) const;
  // Stores `ids` ∩ `knownLocationIDs` for the device and persists.
  void setAllowedIDs(const std::set<UUID>& ids, std::string_view deviceID,
                     const std::set<UUID>& knownLocationIDs);
  // A newly paired device: one known location -> that one; several -> the primary alone when known; none ->
  // nothing.
  void applyDefaultForNewPairing(std::string_view deviceID, const std::vector<UUID>& knownLocationIDs,
                                 const UUID& primaryID);
  void revoke(const UUID& locationID, std::string_view deviceID);
  std::vector<std::string> deviceIDs(const UUID& locationID) const;
  void removeDevice(std::string_view deviceID);
  void removeLocationFromAllDevices(const UUID& locationID);
  void pruneUnknownLocations(const std::set<UUID>& known);
  void migrateExistingPairedDevicesIfNeeded(const std::vector<std::string>& pairedDeviceIDs,
                                            const std::set<UUID>& knownLocationIDs);
  void removeAllDevices();

 private:
  void persist();

  std::shared_ptr<Defaults> defaults_;
  mutable std::mutex lock_;
  std::map<std::string, std::set<UUID>> allowed_;
};

}  // namespace kelmora
