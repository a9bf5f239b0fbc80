#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// One row of the receive dashboard as the window hands it to the receive views: a paired iPhone or a
// connected one asking to pair. `id` is the selection's identity (the device ID, or the connection's
// UUID text for a pairing phone that told none); `pairedPeerIDs` are the paired, open connections of
// its device, in the receiver's order (empty: not connected). `awaitingAllowance`: a phone asking to
// pair typed the right code and waits for Allow on this computer.
struct DashboardDeviceItem {
  std::string id;
  bool paired = false;
  std::optional<std::string> deviceID;
  std::string name;
  std::vector<UUID> pairedPeerIDs;
  bool awaitingAllowance = false;

  bool connected() const { return !pairedPeerIDs.empty(); }
  friend bool operator==(const DashboardDeviceItem&, const DashboardDeviceItem&) = default;
};

}  // namespace kelmora
