#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// A phone found by discovery, as the companion's browser reports it. `endpoint` is the endpoint's
// printed description; `discoveredOnInterfaces` names the network interfaces it was seen on.
struct DiscoveredIPhonePeer {
  std::string name;  // the service instance name
  std::string endpoint;
  std::optional<std::string> installationID;
  std::optional<std::string> displayName;  // as advertised
  std::optional<std::string> appVersion;
  std::optional<std::uint16_t> protocolMin;
  std::optional<std::uint16_t> protocolMax;
  std::vector<std::string> discoveredOnInterfaces;

  // Peer media transfers need link version 8 or later, advertised as the peer's highest version.
  bool supportsIPhonePeerMedia() const { return protocolMax && *protocolMax >= 8; }

  friend bool operator==(const DiscoveredIPhonePeer&, const DiscoveredIPhonePeer&) = default;
};

}  // namespace kelmora
