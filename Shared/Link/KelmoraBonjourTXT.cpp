#include "Shared/Link/KelmoraBonjourTXT.hpp"

#include <algorithm>
#include <charconv>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::KelmoraBonjourTXT {
namespace {

std::string cut(std::string_view key, std::string_view value, std::size_t characters) {
  return std::string(
      prefixGraphemeClusters(prefixUtf8Bytes(value, maxEntryBytes - key.size() - 1), characters));
}

bool keyEquals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

const std::string* find(const BonjourTxtRecord& record, std::string_view key) {
  for (const auto& entry : record) {
    if (keyEquals(entry.key, key)) return &entry.value;
  }
  return nullptr;
}

std::optional<std::string> text(const BonjourTxtRecord& record, std::string_view key) {
  const auto* value = find(record, key);
  if (!value) return std::nullopt;
  const auto trimmed = trimmingWhitespaceAndNewlines(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Decimal 16-bit reading: one optional sign, then one or more ASCII digits; a minus sign admits only zero.
std::optional<std::uint16_t> parseUInt16(const std::string* value) {
  if (!value || value->empty()) return std::nullopt;
  std::string_view digits = *value;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint16_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (negative && number != 0) return std::nullopt;
  return number;
}

}  // namespace

BonjourTxtRecord record(const PeerAppInfo& info, std::string_view macInstanceID, std::string_view name) {
  BonjourTxtRecord out;
  out.push_back({std::string(instanceID), cut(instanceID, macInstanceID, maxIdentifierCharacters)});
  if (auto shown = cut(displayName, name, maxDisplayNameCharacters); !shown.empty())
    out.push_back({std::string(displayName), std::move(shown)});
  out.push_back({std::string(protocolMin), std::to_string(info.protocolMin.value_or(10))});
  out.push_back({std::string(protocolMax), std::to_string(info.protocolMax.value_or(10))});
  if (info.appVersion && !info.appVersion->empty())
    out.push_back({std::string(appVersion), cut(appVersion, *info.appVersion, maxAppVersionCharacters)});
  out.push_back({std::string(platform), cut(platform, info.platform.value_or("macos"), maxEntryBytes)});
  return out;
}

Parsed parse(const BonjourTxtRecord& record) {
  Parsed parsed;
  parsed.macInstanceID = text(record, instanceID);
  parsed.displayName = text(record, displayName);
  parsed.protocolMin = parseUInt16(find(record, protocolMin));
  parsed.protocolMax = parseUInt16(find(record, protocolMax));
  parsed.appVersion = text(record, appVersion);
  parsed.platform = text(record, platform);
  return parsed;
}

bool isLocalAdvertisement(const std::optional<std::string>& txtInstanceID,
                          std::string_view localInstallationID) {
  if (!txtInstanceID) return false;
  const auto theirs = trimmingWhitespaceAndNewlines(*txtInstanceID);
  const auto ours = trimmingWhitespaceAndNewlines(localInstallationID);
  return !theirs.empty() && !ours.empty() && theirs == ours;
}

AdvertiserKind advertiserKind(const std::optional<std::string>& value) {
  if (!value || trimmingWhitespaceAndNewlines(*value).empty()) return AdvertiserKind::mac;
  const auto parsed = PeerPlatformText::parse(value);
  if (!parsed) return AdvertiserKind::unknown;
  return *parsed == PeerPlatform::macos ? AdvertiserKind::mac : AdvertiserKind::ios;
}

bool shouldIncludeInMacDiscovery(const std::optional<std::string>& value) {
  return advertiserKind(value) == AdvertiserKind::mac;
}

bool shouldIncludeInIPhoneDiscovery(const std::optional<std::string>& value) {
  return advertiserKind(value) == AdvertiserKind::ios;
}

}  // namespace kelmora::KelmoraBonjourTXT
