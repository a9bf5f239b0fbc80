#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// A peer's platform as it names itself on the wire.
enum class PeerPlatform { ios, macos };

namespace PeerPlatformText {
// Exact raw-value reading: only "ios" and "macos".
std::optional<PeerPlatform> fromRawValue(std::string_view text);
// Tolerant reading: trims white space and line breaks, ignores letter case; anything else is none.
std::optional<PeerPlatform> parse(const std::optional<std::string>& text);
std::string_view rawValue(PeerPlatform platform);
}  // namespace PeerPlatformText

// A range of link protocol versions. The two-value constructor orders its arguments.
struct ProtocolVersionRange {
  std::uint16_t min = 0;
  std::uint16_t max = 0;

  constexpr ProtocolVersionRange() = default;
  constexpr ProtocolVersionRange(std::uint16_t a, std::uint16_t b) : min(a < b ? a : b), max(a < b ? b : a) {}

  constexpr std::uint16_t highest() const { return max; }
  std::optional<ProtocolVersionRange> intersection(const ProtocolVersionRange& other) const;

  friend constexpr bool operator==(const ProtocolVersionRange&, const ProtocolVersionRange&) = default;
};

// What one peer says about its application and the link versions it speaks.
struct PeerAppInfo {
  std::optional<std::string> appVersion;
  std::optional<std::string> appBuild;
  std::optional<std::uint16_t> protocolMin;
  std::optional<std::uint16_t> protocolMax;
  std::uint16_t protocolVersion = 0;  // the single version of older peers; 0 when none was sent
  std::optional<std::string> platform;

  bool isLegacyFieldsOnly() const { return !protocolMin && !protocolMax; }
  ProtocolVersionRange protocolRange() const;

  // This installation's own record: the application version registered with
  // setLocalApplicationVersion (absent until then), link versions 10, platform "macos".
  static PeerAppInfo local();

  friend bool operator==(const PeerAppInfo&, const PeerAppInfo&) = default;
};

// Registers the application's marketing version and build text for PeerAppInfo::local(). Called once by
// the application at start-up, before any connection exists; thread-safe.
void setLocalApplicationVersion(std::optional<std::string> appVersion, std::optional<std::string> appBuild);

namespace ProtocolCompatibility {

inline constexpr std::uint16_t minSupported = 10;
inline constexpr std::uint16_t maxSupported = 10;
inline constexpr std::uint16_t current = 10;
inline constexpr std::uint16_t legacyWireVersion = 5;
inline constexpr std::uint16_t iPhonePeerOfferProtocol = 7;
inline constexpr std::uint16_t iPhonePeerMediaProtocol = 8;
inline constexpr std::uint16_t folderBrowseProtocol = 9;
inline constexpr std::uint16_t macToIPhoneProtocol = 10;
inline constexpr ProtocolVersionRange localRange{minSupported, maxSupported};

// The result of negotiating two ranges; `negotiated` is set for `compatible` only.
struct Outcome {
  enum class Kind { compatible, peerTooOld, localTooOld, incompatible };
  Kind kind = Kind::incompatible;
  std::uint16_t negotiated = 0;

  bool isCompatible() const { return kind == Kind::compatible; }
  std::optional<std::uint16_t> negotiatedProtocol() const;
  // "ok", "peer_too_old", "local_too_old" or "protocol_incompatible"; the same texts travel as reasons.
  std::string_view reasonCode() const;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

ProtocolVersionRange range(const PeerAppInfo& from);
// The highest version both ranges contain, or which side is too old.
Outcome negotiate(const ProtocolVersionRange& local, const ProtocolVersionRange& peer);
Outcome negotiate(const PeerAppInfo& local, const PeerAppInfo& peer);

// The string-catalog key of the advice shown to the phone's user; empty for a compatible outcome. The
// peer counts as a computer when `peerPlatform` is absent or exactly "macos".
std::string_view iPhoneGuidanceKey(const Outcome& outcome, const std::optional<std::string>& peerPlatform);

// Feature gates; an absent version fails every threshold.
bool supportsFolderBrowse(std::optional<std::uint16_t> negotiated);
bool acceptsMacOSPeerHello(std::optional<std::uint16_t> protocolMax);
bool supportsIPhonePeerTransferOffer(const std::optional<std::string>& platform,
                                     std::optional<std::uint16_t> protocolMax);
bool supportsIPhonePeerMediaTransfer(const std::optional<std::string>& platform,
                                     std::optional<std::uint16_t> protocolMax);
bool supportsMacToIPhoneSend(const std::optional<std::string>& platform,
                             std::optional<std::uint16_t> protocolMax);
bool acceptsGenericFileKind(const std::optional<std::string>& senderPlatform,
                            std::optional<std::uint16_t> protocolMax);
bool shouldIncludeInMacToIPhoneDiscovery(const std::optional<std::string>& platform,
                                         std::optional<std::uint16_t> protocolMax);

}  // namespace ProtocolCompatibility
}  // namespace kelmora
