/*
 * Merges paired devices and connected peers into rows, paired ones first, and picks the row to
 * select.
 */
#include "Mac/Shell/ReceiveDeviceList.hpp"

#include <algorithm>
#include <iterator>

namespace kelmora::ReceiveDeviceList {

std::vector<Item> items(const std::vector<ShellPairedDevice>& paired,
                        const std::vector<ShellConnectedPeer>& peers) {
  std::vector<Item> rows;
  for (const auto& device : paired) {
    rows.push_back({device.deviceID, true, device.deviceID});
  }
  for (const auto& peer : peers) {
    if (peer.isPaired) {
      continue;
    }
    // A peer without a device ID matches no paired device and gets a row keyed by its connection
    // ID.
    bool amongPaired = peer.deviceID && std::any_of(paired.begin(), paired.end(), [&](const auto& device) {
                         return device.deviceID == *peer.deviceID;
                       });
    if (amongPaired) {
      continue;
    }
    rows.push_back({peer.deviceID ? *peer.deviceID : peer.id.string(), false, peer.deviceID});
  }
  return rows;
}

std::vector<ShellConnectedPeer> pairedPeers(const Item& row, const std::vector<ShellConnectedPeer>& peers) {
  std::vector<ShellConnectedPeer> result;
  // Two empty optionals compare equal, so without this check a row with no device ID would match
  // paired peers that have none.
  if (!row.deviceID) return result;
  std::copy_if(peers.begin(), peers.end(), std::back_inserter(result),
               [&](const auto& peer) { return peer.isPaired && peer.deviceID == row.deviceID; });
  return result;
}

std::optional<std::string> preferredID(const std::vector<Item>& rows,
                                       const std::vector<ShellConnectedPeer>& peers) {
  if (rows.empty()) {
    return std::nullopt;
  }
  // The first row with a paired peer wins: for rows A and B with only B connected, the result is
  // B; with neither, A.
  for (const auto& row : rows) {
    if (!pairedPeers(row, peers).empty()) return row.id;
  }
  return rows.front().id;
}

}  // namespace kelmora::ReceiveDeviceList
