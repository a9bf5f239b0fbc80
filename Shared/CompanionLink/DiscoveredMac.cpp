/*
 * Holds one computer found by browsing and derives from it a name to show, protocol facts and a
 * hash. Advertised values are optional, so each derivation has its own fallback for missing ones.
 */
#include "Shared/CompanionLink/DiscoveredMac.hpp"

#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {

DiscoveredMac::DiscoveredMac(std::string name, NWEndpointBox endpoint,
                             std::optional<std::string> macInstanceID,
                             std::optional<std::string> advertisedDisplayName,
                             std::optional<std::uint16_t> protocolMin,
                             std::optional<std::uint16_t> protocolMax, std::optional<std::string> appVersion)
    : macInstanceID(std::move(macInstanceID)),
      advertisedDisplayName(std::move(advertisedDisplayName)),
      protocolMin(protocolMin),
      protocolMax(protocolMax),
      appVersion(std::move(appVersion)),
      name_(std::move(name)),
      endpoint_(std::move(endpoint)) {}

std::string DiscoveredMac::userFacingName() const {
  // An advertised but empty name is treated as absent, so the user never sees a blank entry from
  // it.
  if (advertisedDisplayName && !advertisedDisplayName->empty()) return *advertisedDisplayName;
  return AppBrand::computerName(name_);
}

std::optional<PeerAppInfo> DiscoveredMac::bonjourPeerInfo() const {
  if (!protocolMin && !protocolMax) return std::nullopt;
  PeerAppInfo info;
  info.appVersion = appVersion;
  info.protocolMin = protocolMin;
  info.protocolMax = protocolMax;
  // The upper bound wins: 2 to 5 gives 5, and a lone minimum of 2 gives 2. Reading protocolMin is
  // valid here because the early return excludes both being absent.
  info.protocolVersion = protocolMax ? *protocolMax : *protocolMin;
  info.platform = "macos";
  return info;
}

DiscoveredMac DiscoveredMac::replacingEndpoint(NWEndpointBox endpoint) const {
  DiscoveredMac copy = *this;
  copy.endpoint_ = std::move(endpoint);
  return copy;
}

}  // namespace kelmora

// Covers the same seven fields as the defaulted equality, so a field added to the type should be
// added here too. Changing an advertised fact changes the hash, so an element must not be altered
// while it sits in an unordered container.
std::size_t std::hash<kelmora::DiscoveredMac>::operator()(const kelmora::DiscoveredMac& mac) const noexcept {
  std::size_t h = 0;
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  const auto text = [](const std::optional<std::string>& s) {
    return s ? std::hash<std::string>{}(*s) + 1 : 0;
  };
  // The added 1 keeps an advertised 0 apart from an absent bound, which gives 0; widening first
  // keeps 65535 from wrapping.
  const auto number = [](const std::optional<std::uint16_t>& n) { return n ? std::size_t{*n} + 1 : 0; };
  mix(std::hash<std::string>{}(mac.name()));
  mix(std::hash<kelmora::NWEndpointBox>{}(mac.endpoint()));
  mix(text(mac.macInstanceID));
  mix(text(mac.advertisedDisplayName));
  mix(number(mac.protocolMin));
  mix(number(mac.protocolMax));
  mix(text(mac.appVersion));
  return h;
}
