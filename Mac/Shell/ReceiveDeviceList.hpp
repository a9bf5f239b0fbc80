#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mac/Shell/ShellServiceRecords.hpp"

// The rows of the receive section and the row it selects by preference. Pure.
namespace kelmora::ReceiveDeviceList {

// A paired iPhone, or a connected one that still has to be paired. `id` is the paired row's device ID,
// or the peer's device ID, else its connection ID as upper-case text.
struct Item {
  std::string id;
  bool paired = false;
  std::optional<std::string> deviceID;  // none for a pairing row whose peer told no device ID
  bool operator==(const Item&) const = default;
};

// One paired row per paired device, in order; then one pairing row per connected peer that is not paired
// and whose device ID is absent or not among the paired rows'.
std::vector<Item> items(const std::vector<ShellPairedDevice>& paired,
                        const std::vector<ShellConnectedPeer>& peers);

// The paired, open connections of the row's device, in the receiver's order; none for a pairing row
// whose peer told no device ID.
std::vector<ShellConnectedPeer> pairedPeers(const Item& row, const std::vector<ShellConnectedPeer>& peers);

// None for no rows; else the first row with a connected paired peer of its device ID; else the first row.
std::optional<std::string> preferredID(const std::vector<Item>& rows,
                                       const std::vector<ShellConnectedPeer>& peers);

}  // namespace kelmora::ReceiveDeviceList
