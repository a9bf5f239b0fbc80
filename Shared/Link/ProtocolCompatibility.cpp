#include "Shared/Link/ProtocolCompatibility.hpp"

#include <algorithm>
#include <mutex>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

struct LocalVersion {
  std::mutex lock;
  std::optional<std::string> appVersion;  // guarded by lock
  std::optional<std::string> appBuild;    // guarded by lock
};

LocalVersion& localVersion() {
  static LocalVersion version;
  return version;
}

bool isIPhone(const std::optional<std::string>& platform) {
  return PeerPlatformText::parse(platform) == PeerPlatform::ios;
}

bool isMac(const std::optional<std::string>& platform) {
  return PeerPlatformText::parse(platform) == PeerPlatform::macos;
}

bool atLeast(std::optional<std::uint16_t> version, std::uint16_t threshold) {
  return version && *version >= threshold;
}

}  // namespace

std::optional<PeerPlatform> PeerPlatformText::fromRawValue(std::string_view text) {
  if (text == "ios") return PeerPlatform::ios;
  if (text == "macos") return PeerPlatform::macos;
  return std::nullopt;
}

std::optional<PeerPlatform> PeerPlatformText::parse(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // Only ASCII letters can lower-case into "ios" or "macos", so ASCII folding decides the same as full
  // Unicode lower-casing would.
  std::string folded(trimmingWhitespaceAndNewlines(*text));
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return fromRawValue(folded);
}

std::string_view PeerPlatformText::rawValue(PeerPlatform platform) {
  return platform == PeerPlatform::ios ? "ios" : "macos";
}

std::optional<ProtocolVersionRange> ProtocolVersionRange::intersection(
    const ProtocolVersionRange& other) const {
  const auto low = std::max(min, other.min);
  const auto high = std::min(max, other.max);
  if (high < low) return std::nullopt;
  return ProtocolVersionRange{low, high};
}

ProtocolVersionRange PeerAppInfo::protocolRange() const {
  return ProtocolCompatibility::range(*this);
}

PeerAppInfo PeerAppInfo::local() {
  PeerAppInfo info;
  {
    auto& version = localVersion();
    std::lock_guard guard(version.lock);
    info.appVersion = version.appVersion;
    info.appBuild = version.appBuild;
  }
  info.protocolMin = ProtocolCompatibility::minSupported;
  info.protocolMax = ProtocolCompatibility::maxSupported;
  info.protocolVersion = ProtocolCompatibility::current;
  info.platform = "macos";
  return info;
}

void setLocalApplicationVersion(std::optional<std::string> appVersion, std::optional<std::string> appBuild) {
  auto& version = localVersion();
  std::lock_guard guard(version.lock);
  version.appVersion = std::move(appVersion);
  version.appBuild = std::move(appBuild);
}

namespace ProtocolCompatibility {

std::optional<std::uint16_t> Outcome::negotiatedProtocol() const {
  if (kind != Kind::compatible) return std::nullopt;
  return negotiated;
}

std::string_view Outcome::reasonCode() const {
  switch (kind) {
    case Kind::compatible:
      return "ok";
    case Kind::peerTooOld:
      return "peer_too_old";
    case Kind::localTooOld:
      return "local_too_old";
    case Kind::incompatible:
      break;
  }
  return "protocol_incompatible";
}

ProtocolVersionRange range(const PeerAppInfo& from) {
  const std::uint16_t v = from.protocolVersion;
  if (!from.protocolMin && !from.protocolMax) {
    const auto legacy = v == 0 ? legacyWireVersion : v;
    return {legacy, legacy};
  }
  if (!from.protocolMin) {
    const auto top = *from.protocolMax;
    return {v != 0 && v < top ? v : top, top};
  }
  if (!from.protocolMax) {
    const auto low = *from.protocolMin;
    return {low, std::max(low, v)};
  }
  return {*from.protocolMin, *from.protocolMax};
}

Outcome negotiate(const ProtocolVersionRange& local, const ProtocolVersionRange& peer) {
  const auto top = std::min(local.max, peer.max);
  const auto floor = std::max(local.min, peer.min);
  if (top >= floor) return {Outcome::Kind::compatible, top};
  if (peer.max < local.min) return {Outcome::Kind::peerTooOld, 0};
  if (local.max < peer.min) return {Outcome::Kind::localTooOld, 0};
  return {Outcome::Kind::incompatible, 0};
}

Outcome negotiate(const PeerAppInfo& local, const PeerAppInfo& peer) {
  return negotiate(range(local), range(peer));
}

std::string_view iPhoneGuidanceKey(const Outcome& outcome, const std::optional<std::string>& peerPlatform) {
  const bool peerIsMac = !peerPlatform || *peerPlatform == "macos";
  switch (outcome.kind) {
    case Outcome::Kind::compatible:
      return {};
    case Outcome::Kind::peerTooOld:
      return peerIsMac ? "compatibility.update_mac" : "compatibility.update_iphone";
    case Outcome::Kind::localTooOld:
      return peerIsMac ? "compatibility.update_iphone" : "compatibility.update_mac";
    case Outcome::Kind::incompatible:
      break;
  }
  return "compatibility.incompatible";
}

bool supportsFolderBrowse(std::optional<std::uint16_t> negotiated) {
  return atLeast(negotiated, folderBrowseProtocol);
}

bool acceptsMacOSPeerHello(std::optional<std::uint16_t> protocolMax) {
  return atLeast(protocolMax, 10);
}

bool supportsIPhonePeerTransferOffer(const std::optional<std::string>& platform,
                                     std::optional<std::uint16_t> protocolMax) {
  return isIPhone(platform) && atLeast(protocolMax, iPhonePeerOfferProtocol);
}

bool supportsIPhonePeerMediaTransfer(const std::optional<std::string>& platform,
                                     std::optional<std::uint16_t> protocolMax) {
  return isIPhone(platform) && atLeast(protocolMax, iPhonePeerMediaProtocol);
}

bool supportsMacToIPhoneSend(const std::optional<std::string>& platform,
                             std::optional<std::uint16_t> protocolMax) {
  return isIPhone(platform) && atLeast(protocolMax, macToIPhoneProtocol);
}

bool acceptsGenericFileKind(const std::optional<std::string>& senderPlatform,
                            std::optional<std::uint16_t> protocolMax) {
  return isMac(senderPlatform) && atLeast(protocolMax, 10);
}

bool shouldIncludeInMacToIPhoneDiscovery(const std::optional<std::string>& platform,
                                         std::optional<std::uint16_t> protocolMax) {
  return supportsMacToIPhoneSend(platform, protocolMax);
}

}  // namespace ProtocolCompatibility
}  // namespace kelmora
