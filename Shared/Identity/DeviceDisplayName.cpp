#include "Shared/Identity/DeviceDisplayName.hpp"

#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <vector>

#include "Shared/Identity/DisplayNameText.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

std::string display_name_detail::trimmedAndCut(std::string_view text, std::size_t maxClusters) {
  std::string trimmed = trimmingWhitespaceAndNewlines(text);
  if (graphemeClusterCount(trimmed) > maxClusters) {
    trimmed = trimmingWhitespaceAndNewlines(prefixGraphemeClusters(trimmed, maxClusters));
  }
  return trimmed;
}

namespace DeviceDisplayName {

namespace {

constexpr std::array<std::string_view, 18> publicTLDs = {"com", "net", "org", "edu",   "gov", "info",
                                                         "biz", "io",  "app", "cloud", "ch",  "de",
                                                         "fr",  "it",  "es",  "at",    "uk",  "us"};

std::vector<std::string_view> split(std::string_view text, bool keepEmpty) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const auto part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (keepEmpty || !part.empty()) parts.push_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool isIPv4Address(std::string_view text) {
  const auto parts = split(text, true);
  if (parts.size() != 4) return false;
  for (auto part : parts) {
    if (part.empty() || part.size() > 3) return false;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size() || value > 255) return false;
  }
  return true;
}

std::vector<std::string_view> dnsLabels(std::string_view text) {
  return split(text, false);
}

bool containsWhitespace(std::string_view text) {
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (offset < length) {
    UChar32 c = 0;
    U8_NEXT(text.data(), offset, length, c);
    if (c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c))) return true;
  }
  return false;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

bool isTransportEndpointName(std::string_view name) {
  const std::string t = trimmingWhitespaceAndNewlines(name);
  if (t.empty()) return false;
  if (isIPv4Address(t)) return true;
  if (contains(t, ":")) return true;
  const std::string l = lowercased(t);
  if (contains(l, ".arpa") || contains(l, ".cust.")) return true;
  const bool hasDot = contains(t, ".");
  const auto labels = dnsLabels(l);
  if (hasDot) {
    for (auto label : labels) {
      if (label == "dynamic") return true;
    }
  }
  if (containsWhitespace(t)) return false;
  if (hasDot) {
    if (labels.size() >= 3) return true;
    if (labels.empty()) return false;
    for (auto tld : publicTLDs) {
      if (labels.back() == tld) return true;
    }
    return false;
  }
  return false;
}

std::string cleaned(std::string_view name) {
  // Inner control and format characters would let a name read as another (a right-to-left override
  // reverses what follows it), wherever it is shown or becomes a folder name. Blank fillers (a Hangul
  // filler, the blank Braille pattern) count as blanks at the ends, so a name of them alone is empty,
  // and show as "_" inside.
  return replacingBlankFillers(replacingControlAndFormatCharacters(trimmingVisiblyBlank(name), "_"), "_");
}

std::string sanitized(std::optional<std::string_view> name) {
  std::string t =
      display_name_detail::trimmedAndCut(cleaned(name.value_or(std::string_view())), maximumLength);
  if (!t.empty() && !isTransportEndpointName(t)) return t;
  return std::string(defaultName);
}

bool isUserFacing(std::string_view name) {
  // A name that draws as nothing is no name a person gave, whatever characters make it up.
  if (trimmingVisiblyBlank(name).empty()) return false;
  const std::string t = trimmingWhitespaceAndNewlines(name);
  return !t.empty() && !isTransportEndpointName(t);
}

}  // namespace DeviceDisplayName
}  // namespace kelmora
