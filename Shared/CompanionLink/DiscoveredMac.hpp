#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Shared/Link/ProtocolCompatibility.hpp"
#include "Shared/SendWire/NWEndpointBox.hpp"

namespace kelmora {

// A computer found by browsing. `name` and `endpoint` are fixed; the advertised facts may change.
struct DiscoveredMac {
  DiscoveredMac(std::string name, NWEndpointBox endpoint,
                std::optional<std::string> macInstanceID = std::nullopt,
                std::optional<std::string> advertisedDisplayName = std::nullopt,
                std::optional<std::uint16_t> protocolMin = std::nullopt,
                std::optional<std::uint16_t> protocolMax = std::nullopt,
                std::optional<std::string> appVersion = std::nullopt);

  const std::string& name() const { return name_; }
  const NWEndpointBox& endpoint() const { return endpoint_; }
  std::optional<std::string> macInstanceID;
  std::optional<std::string> advertisedDisplayName;
  std::optional<std::uint16_t> protocolMin;
  std::optional<std::uint16_t> protocolMax;
  std::optional<std::string> appVersion;

  // The installation identifier when advertised, so a renamed computer keeps its identity.
  const std::string& id() const { return macInstanceID ? *macInstanceID : name_; }
  // The advertised display name, else the computer name inside the instance name.
  std::string userFacingName() const;
  // None when no protocol bound was advertised.
  std::optional<PeerAppInfo> bonjourPeerInfo() const;
  DiscoveredMac replacingEndpoint(NWEndpointBox endpoint) const;

  friend bool operator==(const DiscoveredMac&, const DiscoveredMac&) = default;

 private:
  std::string name_;
  NWEndpointBox endpoint_;
};

}  // namespace kelmora

template <>
struct std::hash<kelmora::DiscoveredMac> {
  std::size_t operator()(const kelmora::DiscoveredMac& mac) const noexcept;
};
