#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mac/Receiver/ConnectionLinkKind.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// One connected phone as the receive dashboard lists it; identified by its session's id.
// `awaitingAllowance`: a phone asking to pair typed the right code and waits for the user's Allow.
struct ConnectedPeerInfo {
  UUID id;
  std::string deviceName;
  std::optional<std::string> deviceID;
  bool isPaired = false;
  ConnectionLinkKind link = ConnectionLinkKind::unknown;
  bool awaitingAllowance = false;

  friend bool operator==(const ConnectedPeerInfo&, const ConnectedPeerInfo&) = default;
};

namespace ConnectedPeers {

// The name a session is shown under: its own name when that is user-facing (trimmed), else the
// stored paired name under the same test, else "iPhone".
std::string shownName(const std::optional<std::string>& peerName,
                      const std::optional<std::string>& storedName);

// Sorts by name, case-insensitively in the user's order; equal names keep their order.
void sortByName(std::vector<ConnectedPeerInfo>& peers);

// The status line for the list, none for an empty list (the caller keeps or resets its line): one peer
// "mac.status.peer_connected" / "mac.status.pin_needed"; more "mac.status.devices_mixed" with the count
// and the paired names, or "mac.status.devices_awaiting_pin" with the count.
std::optional<std::string> statusLine(const std::vector<ConnectedPeerInfo>& peers);

}  // namespace ConnectedPeers
}  // namespace kelmora
