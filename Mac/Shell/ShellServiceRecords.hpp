#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"

// The values the windows read of the long-lived services, as plain snapshots. The services keep their own
// richer records; whoever connects a service to the shell maps them onto these.
namespace kelmora {

// How a connected iPhone reaches this computer.
enum class ShellLinkKind { wifi, usbThunderbolt, unknown };

// One connected iPhone: `id` names the connection, `deviceID` the phone once it told it.
struct ShellConnectedPeer {
  UUID id;
  std::string deviceName;
  std::optional<std::string> deviceID;
  bool isPaired = false;
  ShellLinkKind link = ShellLinkKind::unknown;
  // Asking to pair, with the right code typed: waits for Allow on this computer.
  bool awaitingAllowance = false;
  bool operator==(const ShellConnectedPeer&) const = default;
};

// One paired iPhone with its folders; the windows read its identity and name only.
struct ShellPairedDevice {
  std::string deviceID;
  std::string name;
  bool operator==(const ShellPairedDevice&) const = default;
};

// One shooting of the active library as lists show it.
struct ShellShootingSummary {
  UUID sessionID;
  std::string name;
  Date startedAt;
  std::int64_t photoCount = 0;
  bool operator==(const ShellShootingSummary&) const = default;
};

// The interface snapshot of a live or opened shooting.
struct ShellLiveStatus {
  UUID sessionID;
  std::int64_t photoCount = 0;
  bool operator==(const ShellLiveStatus&) const = default;
};

// A shooting whose last change is only in memory: its write failed, or its folder cannot be reached.
struct ShellUnsavedShooting {
  UUID sessionID;
  std::string name;
  bool folderUnavailable = false;
  bool operator==(const ShellUnsavedShooting&) const = default;
};

// A piece of the receiver's work that a quit would end, as the question before quitting names it.
enum class ShellRunningWork { importOrTransfer, liveShooting, arrivingFile, handOff };

// The state of the current save-to-folder session of the workspace model.
enum class ShellSessionState { starting, active, ending, completed, interrupted };

// An iPhone that discovery found on the network.
struct ShellAvailableIPhone {
  std::string id;
  std::string name;
  bool canConnect = false;
  bool operator==(const ShellAvailableIPhone&) const = default;
};

// The receiver listens but phones cannot find it (no mDNS daemon, or it refused the registration): they
// must be given one of these addresses and the port.
struct ShellDiscoveryUnavailable {
  std::vector<std::string> addresses;
  std::optional<std::uint16_t> port;
  bool operator==(const ShellDiscoveryUnavailable&) const = default;
};

}  // namespace kelmora
