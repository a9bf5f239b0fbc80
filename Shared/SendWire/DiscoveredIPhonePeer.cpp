/*
 * Answers identity, naming and capability questions about one discovered phone from its stored
 * fields, and hashes it. The capability checks hand a fixed platform text and the advertised
 * `protocolMax` to ProtocolCompatibility, so the version thresholds are kept there. The hash folds
 * field after field into one running seed and must not take in anything that equality ignores, or
 * equal peers could hash differently.
 */
#include "Shared/SendWire/DiscoveredIPhonePeer.hpp"

#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Link/ProtocolCompatibility.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

// Shared by the three gates that ask ProtocolCompatibility; none of them reads a platform from the
// peer.
const std::optional<std::string> phonePlatform = std::string("ios");

template <typename T>
void peerHashMix(std::size_t& seed, const T& value) {
  // Shifting the old seed into the sum makes the result depend on order, so callers must mix the
  // fields in one fixed sequence.
  seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
void peerHashMixOptional(std::size_t& seed, const std::optional<T>& value) {
  // Presence is mixed before the value, so an absent text and a present but empty one take
  // different paths: one mixing step against two.
  peerHashMix(seed, value.has_value());
  if (value) peerHashMix(seed, *value);
}

}  // namespace

DiscoveredIPhonePeer::DiscoveredIPhonePeer(std::string name, NWEndpointBox endpoint,
                                           std::optional<std::string> installationID,
                                           std::optional<std::string> displayName,
                                           std::optional<std::string> appVersion,
                                           std::optional<std::uint16_t> protocolMin,
                                           std::optional<std::uint16_t> protocolMax,
                                           std::vector<NetworkInterfaceRef> discoveredOnInterfaces)
    : installationID(std::move(installationID)),
      displayName(std::move(displayName)),
      appVersion(std::move(appVersion)),
      protocolMin(protocolMin),
      protocolMax(protocolMax),
      discoveredOnInterfaces(std::move(discoveredOnInterfaces)),
      name_(std::move(name)),
      endpoint_(std::move(endpoint)) {}

std::string DiscoveredIPhonePeer::id() const {
  return installationID.value_or(name_);
}

std::string DiscoveredIPhonePeer::userFacingName() const {
  if (displayName && !displayName->empty()) return *displayName;
  return AppBrand::computerName(name_);
}

bool DiscoveredIPhonePeer::hasStableInstallationID() const {
  // Trimming serves the test only and the stored text keeps its blanks: " A1 " passes, two spaces
  // fail.
  return installationID && !trimmingWhitespaceAndNewlines(*installationID).empty();
}

bool DiscoveredIPhonePeer::supportsIPhonePeerTransfer() const {
  return ProtocolCompatibility::supportsIPhonePeerTransferOffer(phonePlatform, protocolMax);
}

bool DiscoveredIPhonePeer::isReadyForIPhonePeerTransfer() const {
  // A phone with `protocolMax` 8 and a blank identifier supports the transfer but is not ready for
  // it.
  return supportsIPhonePeerTransfer() && hasStableInstallationID();
}

bool DiscoveredIPhonePeer::supportsIPhonePeerMedia() const {
  return ProtocolCompatibility::supportsIPhonePeerMediaTransfer(phonePlatform, protocolMax);
}

bool DiscoveredIPhonePeer::supportsMacToIPhoneSend() const {
  return ProtocolCompatibility::supportsMacToIPhoneSend(phonePlatform, protocolMax);
}

}  // namespace kelmora

std::size_t std::hash<kelmora::DiscoveredIPhonePeer>::operator()(
    const kelmora::DiscoveredIPhonePeer& peer) const noexcept {
  using kelmora::peerHashMix;
  using kelmora::peerHashMixOptional;
  std::size_t seed = 0;
  peerHashMix(seed, peer.name());
  peerHashMix(seed, peer.endpoint());
  peerHashMixOptional(seed, peer.installationID);
  peerHashMixOptional(seed, peer.displayName);
  peerHashMixOptional(seed, peer.appVersion);
  peerHashMixOptional(seed, peer.protocolMin);
  peerHashMixOptional(seed, peer.protocolMax);
  // The count goes in first, so the length of the list shapes the hash as well as its entries.
  peerHashMix(seed, peer.discoveredOnInterfaces.size());
  for (const auto& interface : peer.discoveredOnInterfaces) {
    peerHashMix(seed, interface.name);
    peerHashMix(seed, interface.index);
  }
  return seed;
}
