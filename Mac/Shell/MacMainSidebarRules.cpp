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

namespace {

// The addresses worth typing first: IPv4 before IPv6, routable before link-local; three at most.
std::string shownAddresses(std::vector<std::string> addresses) {
  const auto rank = [](const std::string& address) {
    const bool ipv6 = address.find(':') != std::string::npos;
    const bool linkLocal = address.starts_with("169.254.") || address.starts_with("fe80:");
    return (ipv6 ? 2 : 0) + (linkLocal ? 1 : 0);
  };
  std::stable_sort(addresses.begin(), addresses.end(),
                   [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  if (addresses.size() > 3) addresses.resize(3);
  std::string text;
  for (const auto& address : addresses) {
    if (!text.empty()) text += ", ";
    text += address;
  }
  return text;
}

}  // namespace

ReceiveStatusLine receiveStatusLine(bool listening,
                                    const std::optional<ShellDiscoveryUnavailable>& unavailable) {
  if (!listening) return {ReceiveStatusLine::State::stopped, L::text("mac.receive.stopped"), std::nullopt};
  if (!unavailable) return {ReceiveStatusLine::State::receiving, L::text("mac.receive.active"), std::nullopt};
  std::string detail;
  if (unavailable->addresses.empty() || !unavailable->port) {
    detail = L::text("mac.receive.undiscoverable_detail_no_address");
  } else {
    // The port as plain digits: grouped ("50,123") it could not be typed in.
    detail = L::format("mac.receive.undiscoverable_detail",
                       {shownAddresses(unavailable->addresses), std::to_string(*unavailable->port)});
  }
  return {ReceiveStatusLine::State::undiscoverable, L::text("mac.receive.undiscoverable"), std::move(detail)};
}

}  // namespace kelmora::MacMainSidebarRules
