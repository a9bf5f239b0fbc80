#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/UnsavedShootings.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingProtocol.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

class ShootingRecordWriter;

// A join decision and whether the changed shooting reached the disk (absent for a refusal). A caller
// that tells the phone of success checks `saved`.
struct StoreJoinOutcome {
  LiveShootingJoinDecision decision;
  std::optional<std::expected<void, PersistFailure>> saved;
};

// A shooting's lifecycle (created, made live, ended), the phones that join it and its groups, reached
// through LiveShootingStore::lifecycle(). Each member takes the store's lock once, from the lookup
// through the write; a refusal changes and writes nothing. A failed write keeps the change in memory and
// marks the shooting unsaved. Thread-safe; lives as long as its store.
class ShootingLifecycle {
 public:
  ShootingLifecycle(ShootingRecordsView records, ShootingRecordWriter& writer)
      : records_(records), writer_(writer) {}
  ShootingLifecycle(const ShootingLifecycle&) = delete;
  ShootingLifecycle& operator=(const ShootingLifecycle&) = delete;

  // A new ended shooting in the library (the name trimmed, "Live Shooting" when blank).
  LiveShootingSession createDormant(std::string_view name, Date date);
  // Makes an ended shooting active; none while any shooting is active, while it is being removed, or
  // when its folder is not writable.
  std::optional<LiveShootingSession> reactivate(const UUID& sessionID);
  void end(const UUID& sessionID);
  StoreJoinOutcome joinAuthenticated(const UUID& sessionID, std::string_view authenticatedDeviceID,
                                     std::string_view claimedDeviceID,
                                     const std::optional<std::string>& personID,
                                     std::string_view displayName);
  // Matches the device ID exactly: the join stored it trimmed, and a padded ID names no phone.
  void markDisconnected(const UUID& sessionID, std::string_view deviceID);
  // `destinationID`: where the group's photos are meant to go (a transferred group keeps its source's).
  std::optional<LiveShootingGroup> createGroup(
      const UUID& sessionID, std::string_view name, bool makeActive,
      const std::optional<std::string>& destinationID = std::nullopt);
  void activateGroup(const UUID& sessionID, const std::optional<UUID>& groupID);
  // Returns how many photos changed group.
  std::int64_t reassignPhotos(const UUID& sessionID, const std::vector<std::string>& photoIDs,
                              const std::optional<UUID>& groupID);

  static void logGroupPicker(std::string_view photoID, const std::optional<UUID>& modelGroupID,
                             const std::optional<UUID>& pickerGroupID, std::string_view displayName);

 private:
  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
};

}  // namespace kelmora
