#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mac/Shell/ShellServiceRecords.hpp"

// What the main sidebar lists, computed afresh from the receiver's values on every read. Pure.
namespace kelmora::MacMainSidebarRules {

inline constexpr std::size_t recentShootingLimit = 5;
inline constexpr std::size_t footerDeviceLimit = 4;

// `history` newest start first (a stable sort: equal starts keep their order), at most five.
std::vector<ShellShootingSummary> recentShootings(const std::vector<ShellShootingSummary>& history);

// One line of the connection footer; `status` is already localized.
struct FooterDevice {
  std::string id;
  std::string name;
  std::string status;
  bool connected = false;
  bool operator==(const FooterDevice&) const = default;
};

// Connected peers first (keyed by device ID, else by the upper-case text of the connection ID), then
// paired devices not yet listed, shown offline; each key once; at most four lines.
std::vector<FooterDevice> footerDevices(const std::vector<ShellConnectedPeer>& peers,
                                        const std::vector<ShellPairedDevice>& paired);

// The receive status line at the top of the footer; texts already localized.
struct ReceiveStatusLine {
  // `undiscoverable`: the listener runs but phones cannot find this computer; `detail` says what to do.
  enum class State { receiving, undiscoverable, stopped };
  State state = State::stopped;
  std::string title;
  std::optional<std::string> detail;
  bool operator==(const ReceiveStatusLine&) const = default;
};

// From whether the receiver listens and, if phones cannot find it, the addresses to give them.
ReceiveStatusLine receiveStatusLine(bool listening,
                                    const std::optional<ShellDiscoveryUnavailable>& unavailable);

}  // namespace kelmora::MacMainSidebarRules
