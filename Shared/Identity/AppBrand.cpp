/*
 * Builds and takes apart Bonjour instance names and rewrites picture paths of the older product.
 * Building appends a suffix of up to four hexadecimal digits picked from an identifier. Reading
 * goes the other way: the suffix is stripped first, then the text inside the parentheses is taken
 * for either product name. Digits are handled as code points because full-width ones take three
 * bytes each in UTF-8.
 */
#include "Shared/Identity/AppBrand.hpp"

#include <unicode/utf8.h>

#include <vector>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::AppBrand {

namespace {

constexpr std::string_view kPicturesComponent = "/Pictures/";

std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> out;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    // U8_NEXT moves i forward and gives a negative value for ill-formed bytes; the replacement
    // character still counts towards a length but is never a digit.
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  char buffer[4];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

bool isHexDigit(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F') ||
         (c >= U'\uFF10' && c <= U'\uFF19') || (c >= U'\uFF21' && c <= U'\uFF26') ||
         (c >= U'\uFF41' && c <= U'\uFF46');
}

// Upper-casing keeps full-width digits full-width.
char32_t upperHex(char32_t c) {
  if (c >= U'a' && c <= U'f') return c - U'a' + U'A';
  if (c >= U'\uFF41' && c <= U'\uFF46') return c - U'\uFF41' + U'\uFF21';
  return c;
}

// The first four hexadecimal digits of `text`, upper-cased.
std::string firstFourHexDigits(std::string_view text) {
  // Skips other characters and stops at four: "a1-b2c3" gives "A1B2". Fewer digits give a shorter
  // result, and none gives an empty one.
  std::string digits;
  int kept = 0;
  for (char32_t c : codePoints(text)) {
    if (kept == 4) break;
    if (!isHexDigit(c)) continue;
    appendUtf8(digits, upperHex(c));
    ++kept;
  }
  return digits;
}

// The view returned points into `name`, so the caller must keep that text alive.
std::optional<std::string_view> insideParentheses(std::string_view name, std::string_view product) {
  if (!name.starts_with(product)) return std::nullopt;
  const auto rest = name.substr(product.size());
  if (!rest.starts_with(" (") || rest.size() < 3 || !rest.ends_with(")")) return std::nullopt;
  // Drops the leading " (" and the final ")": " (Studio)" has 9 bytes, so 6 are taken from offset
  // 2. The shortest accepted rest, " ()", gives an empty view.
  return rest.substr(2, rest.size() - 3);
}

}  // namespace

std::optional<std::string> sanitizedBonjourInstanceSuffix(std::optional<std::string_view> suffix) {
  if (!suffix) return std::nullopt;
  std::string digits = firstFourHexDigits(trimmingWhitespaceAndNewlines(*suffix));
  if (digits.empty()) return std::nullopt;
  return digits;
}

std::string advertisedServiceName(std::string_view computerName) {
  return std::string(name) + " (" + std::string(computerName) + ")";
}

std::string advertisedServiceName(std::string_view computerName,
                                  std::optional<std::string_view> instanceSuffix) {
  std::string base = advertisedServiceName(computerName);
  if (auto suffix = sanitizedBonjourInstanceSuffix(instanceSuffix)) base += "-" + *suffix;
  return base;
}

std::string bonjourInstanceSuffix(std::string_view macID) {
  return firstFourHexDigits(macID);
}

std::string iPhoneAdvertisedServiceName(std::string_view displayName, std::string_view installationID) {
  // An identifier without hexadecimal digits gives an empty suffix, and the name then goes out
  // without the "-".
  return advertisedServiceName(displayName, bonjourInstanceSuffix(installationID));
}

std::string strippingBonjourInstanceSuffix(std::string_view text) {
  const auto close = text.rfind(')');
  // Nothing after the last ")" means no suffix; this test also keeps the read of text[close + 1]
  // in range.
  if (close == std::string_view::npos || close + 1 == text.size()) return std::string(text);
  if (text[close + 1] != '-') return std::string(text);
  const auto digits = codePoints(text.substr(close + 2));
  // Counted in code points, so four full-width digits pass although they take 12 bytes.
  if (digits.size() != 4) return std::string(text);
  for (char32_t c : digits) {
    if (!isHexDigit(c)) return std::string(text);
  }
  return std::string(text.substr(0, close + 1));
}

std::string computerName(std::string_view fromBonjourName) {
  // Kept in a named local because the views taken below point into it.
  const std::string stripped = strippingBonjourInstanceSuffix(fromBonjourName);
  for (const auto product : {name, legacyName}) {
    if (auto inner = insideParentheses(stripped, product); inner && !inner->empty())
      return std::string(*inner);
  }
  // Returns the text as it came in, any suffix included, not the stripped copy.
  return std::string(fromBonjourName);
}

bool isNamedCompanionService(std::string_view text) {
  const std::string stripped = strippingBonjourInstanceSuffix(text);
  // Empty parentheses count here, whereas computerName passes such a name over.
  return insideParentheses(stripped, name).has_value() || insideParentheses(stripped, legacyName).has_value();
}

std::optional<std::string> rewrittenLegacyPicturesPath(std::string_view path) {
  const std::string legacy = std::string(kPicturesComponent) + std::string(legacyPicturesFolder);
  const std::string current = std::string(kPicturesComponent) + std::string(picturesFolder);
  if (path.find(legacy) == std::string_view::npos) return std::nullopt;
  std::string out(path);
  // Searching resumes behind the inserted text: a match at 7 with a 17-byte replacement continues
  // at 24, so replaced text is not scanned again.
  for (std::size_t at = 0; (at = out.find(legacy, at)) != std::string::npos; at += current.size()) {
    out.replace(at, legacy.size(), current);
  }
  return out;
}

}  // namespace kelmora::AppBrand
