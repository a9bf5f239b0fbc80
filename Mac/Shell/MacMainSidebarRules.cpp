#include "Mac/Shell/MacMainSidebarRules.hpp"

#include <algorithm>
#include <set>

#include "Mac/Foundation/L.hpp"

namespace kelmora::MacMainSidebarRules {

std::vector<ShellShootingSummary> recentShootings(const std::vector<ShellShootingSummary>& history) {
  std::vector<ShellShootingSummary> sorted = history;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.startedAt > b.startedAt; });
  if (sorted.size() > recentShootingLimit) {
    sorted.resize(recentShootingLimit);
  }
  return sorted;
}

namespace {
std::string linkStatus(ShellLinkKind link) {
  switch (link) {
    case ShellLinkKind::wifi:
      return L::text("connection.wifi");
    case ShellLinkKind::usbThunderbolt:
      return L::text("connection.usb");
    case ShellLinkKind::unknown:
      break;
  }
  return L::text("connection.connected");
}
}  // namespace

std::vector<FooterDevice> footerDevices(const std::vector<ShellConnectedPeer>& peers,
                                        const std::vector<ShellPairedDevice>& paired) {
  std::set<std::string> seen;
  std::vector<FooterDevice> devices;
  for (const auto& peer : peers) {
    std::string key = peer.deviceID ? *peer.deviceID : peer.id.string();
    if (!seen.insert(key).second) {
      continue;
    }
    devices.push_back({std::move(key), peer.deviceName, linkStatus(peer.link), true});
  }
  for (const auto& device : paired) {
    if (!seen.insert(device.deviceID).second) {
      continue;
    }
    devices.push_back({device.deviceID, device.name, L::text("connection.status.offline"), false});
  }
  if (devices.size() > footerDeviceLimit) {
    devices.resize(footerDeviceLimit);
  }
  return devices;
}

}  // namespace kelmora::MacMainSidebarRules
