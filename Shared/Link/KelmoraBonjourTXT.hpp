#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Link/ProtocolCompatibility.hpp"

namespace kelmora {

// One key/value string of a DNS-SD TXT record, in the order it is advertised.
struct BonjourTxtEntry {
  std::string key;
  std::string value;

  friend bool operator==(const BonjourTxtEntry&, const BonjourTxtEntry&) = default;
};
using BonjourTxtRecord = std::vector<BonjourTxtEntry>;

// The TXT record under which link peers advertise: who advertises, under which name, with which link
// versions, application version and platform. Pure functions; the service-discovery layer carries the
// pairs to and from the network.
namespace KelmoraBonjourTXT {

inline constexpr std::string_view instanceID = "i";
inline constexpr std::string_view displayName = "n";
inline constexpr std::string_view protocolMin = "pmin";
inline constexpr std::string_view protocolMax = "pmax";
inline constexpr std::string_view appVersion = "av";
inline constexpr std::string_view platform = "plat";

inline constexpr std::size_t maxIdentifierCharacters = 64;
inline constexpr std::size_t maxDisplayNameCharacters = 64;
inline constexpr std::size_t maxAppVersionCharacters = 16;
// DNS-SD carries each "key=value" string behind a one-byte length.
inline constexpr std::size_t maxEntryBytes = 255;

// This installation's record: "i" always (also when empty), "n" when the cut name is not empty, "pmin" and
// "pmax" in decimal (10 when absent), "av" when present and not empty, "plat" ("macos" when absent).
// Values are cut to their character limits, and further on a character boundary where "key=value" would
// pass 255 bytes; they are not trimmed.
BonjourTxtRecord record(const PeerAppInfo& info, std::string_view macInstanceID,
                        std::string_view displayName);

struct Parsed {
  std::optional<std::string> macInstanceID;
  std::optional<std::string> displayName;
  std::optional<std::uint16_t> protocolMin;
  std::optional<std::uint16_t> protocolMax;
  std::optional<std::string> appVersion;
  std::optional<std::string> platform;

  friend bool operator==(const Parsed&, const Parsed&) = default;
};

// Reads an advertisement. Text values are trimmed, blank ones are absent; "pmin" and "pmax" are read
// untrimmed as decimal 16-bit numbers (an optional sign, digits only). Keys match without regard to
// ASCII case and the first occurrence of a key wins, as DNS-SD defines.
Parsed parse(const BonjourTxtRecord& record);

// Whether an advertisement is this installation's own: both identifiers trimmed, non-empty and equal.
bool isLocalAdvertisement(const std::optional<std::string>& txtInstanceID,
                          std::string_view localInstallationID);

enum class AdvertiserKind { mac, ios, unknown };

// By the "plat" value: blank or macOS is a computer, iOS a phone, any other text unknown.
AdvertiserKind advertiserKind(const std::optional<std::string>& platform);
bool shouldIncludeInMacDiscovery(const std::optional<std::string>& platform);
bool shouldIncludeInIPhoneDiscovery(const std::optional<std::string>& platform);

}  // namespace KelmoraBonjourTXT
}  // namespace kelmora
