#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Shared/SendWire/NWEndpointBox.hpp"
#include "Shared/SendWire/NetworkInterfaceRef.hpp"

namespace kelmora {

// One phone advertisement as a discovering device sees it, with the capability rules that decide what
// that phone can take part in. The gates are always asked for the phone platform, so they reduce to
// thresholds on `protocolMax`; `protocolMin` is carried but decides nothing. Equality and hashing cover
// every field in order (the endpoint by its text, the interfaces by count and then each one in order).
// This computer's own discovery keeps rows of its own; the companion app builds these. Pure value.
struct DiscoveredIPhonePeer {
  DiscoveredIPhonePeer(std::string name, NWEndpointBox endpoint, std::optional<std::string> installationID,
                       std::optional<std::string> displayName, std::optional<std::string> appVersion,
                       std::optional<std::uint16_t> protocolMin, std::optional<std::uint16_t> protocolMax,
                       std::vector<NetworkInterfaceRef> discoveredOnInterfaces);

  const std::string& name() const { return name_; }
  const NWEndpointBox& endpoint() const { return endpoint_; }

  std::optional<std::string> installationID;
  std::optional<std::string> displayName;
  std::optional<std::string> appVersion;
  std::optional<std::uint16_t> protocolMin;
  std::optional<std::uint16_t> protocolMax;
  std::vector<NetworkInterfaceRef> discoveredOnInterfaces;

  // `installationID` when present (even blank), else the service name.
  std::string id() const;
  // `displayName` when present and not empty (blanks count), else the computer name out of the service name.
  std::string userFacingName() const;
  // `installationID` present and not blank after trimming white space and line breaks.
  bool hasStableInstallationID() const;
  bool supportsIPhonePeerTransfer() const;  // protocolMax >= 7
  bool isReadyForIPhonePeerTransfer() const;
  bool supportsIPhonePeerMedia() const;  // protocolMax >= 8
  bool supportsMacToIPhoneSend() const;  // protocolMax >= 10

  friend bool operator==(const DiscoveredIPhonePeer&, const DiscoveredIPhonePeer&) = default;

 private:
  std::string name_;
  NWEndpointBox endpoint_;
};

}  // namespace kelmora

template <>
struct std::hash<kelmora::DiscoveredIPhonePeer> {
  std::size_t operator()(const kelmora::DiscoveredIPhonePeer& peer) const noexcept;
};
