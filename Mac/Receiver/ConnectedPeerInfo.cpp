/*
 * Decides what the user reads about connected phones: the name for each session, the order of the
 * list and the one status line. The functions keep no state and work on the list they are given.
 * statusLine joins names in list order, so it follows whatever order sortByName left.
 */
#include "Mac/Receiver/ConnectedPeerInfo.hpp"

#include <algorithm>

#include "Mac/Foundation/L.hpp"
#include "Shared/Identity/DeviceDisplayName.hpp"
#include "Shared/Text/TextCollator.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::ConnectedPeers {
namespace {

std::optional<std::string> usable(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  // A phone's own name is shown as every name a phone gives: no control or format character that could
  // disguise what follows it.
  std::string shown = DeviceDisplayName::cleaned(*name);
  // Tested after cleaning, so a name that cleaning leaves empty counts as missing and the next
  // source is tried.
  if (shown.empty() || DeviceDisplayName::isTransportEndpointName(shown)) return std::nullopt;
  return shown;
}

}  // namespace

std::string shownName(const std::optional<std::string>& peerName,
                      const std::optional<std::string>& storedName) {
  if (auto name = usable(peerName)) return *name;
  if (auto name = usable(storedName)) return *name;
  return std::string(DeviceDisplayName::defaultName);
}

void sortByName(std::vector<ConnectedPeerInfo>& peers) {
  const TextCollator collator({}, {CollationStrength::accents, false});
  std::stable_sort(peers.begin(), peers.end(), [&](const ConnectedPeerInfo& a, const ConnectedPeerInfo& b) {
    return collator.less(a.deviceName, b.deviceName);
  });
}

std::optional<std::string> statusLine(const std::vector<ConnectedPeerInfo>& peers) {
  if (peers.empty()) return std::nullopt;
  if (peers.size() == 1) {
    return L::format(peers.front().isPaired ? "mac.status.peer_connected" : "mac.status.pin_needed",
                     {peers.front().deviceName});
  }
  std::string paired;
  for (const auto& peer : peers) {
    if (!peer.isPaired) continue;
    if (!paired.empty()) paired += ", ";
    paired += peer.deviceName;
  }
  // Counts unpaired peers too, though only paired ones are named: A and B paired plus C unpaired
  // gives 3 and "A, B".
  const auto count = static_cast<std::int64_t>(peers.size());
  if (!paired.empty()) return L::format("mac.status.devices_mixed", {count, paired});
  return L::format("mac.status.devices_awaiting_pin", {count});
}

}  // namespace kelmora::ConnectedPeers
