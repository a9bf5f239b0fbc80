#include "Shared/Identity/AppBrand.hpp"

#include <cctype>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::AppBrand {

namespace {

bool isHexDigit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The text up to and including the last ")" when "-" and exactly four hex digits follow it to the end.
std::string_view strippingBonjourInstanceSuffix(std::string_view name) {
  const auto close = name.rfind(')');
  if (close == std::string_view::npos) return name;
  const auto rest = name.substr(close + 1);
  if (rest.size() != 5 || rest[0] != '-') return name;
  for (char c : rest.substr(1)) {
    if (!isHexDigit(c)) return name;
  }
  return name.substr(0, close + 1);
}

std::optional<std::string_view> insideParentheses(std::string_view name, std::string_view product) {
  if (name.size() < product.size() + 3 || !name.starts_with(product)) return std::nullopt;
  auto rest = name.substr(product.size());
  if (!rest.starts_with(" (") || !rest.ends_with(")")) return std::nullopt;
  return rest.substr(2, rest.size() - 3);
}

}  // namespace

std::optional<std::string> sanitizedBonjourInstanceSuffix(std::string_view suffix) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(suffix);
  std::string digits;
  for (char c : trimmed) {
    if (digits.size() == 4) break;
    if (isHexDigit(c)) digits.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (digits.empty()) return std::nullopt;
  return digits;
}

std::string advertisedServiceName(std::string_view computerName,
                                  std::optional<std::string_view> instanceSuffix) {
  std::string name = std::string(productName) + " (" + std::string(computerName) + ")";
  if (instanceSuffix) {
    if (auto suffix = sanitizedBonjourInstanceSuffix(*instanceSuffix)) name += "-" + *suffix;
  }
  return name;
}

std::string computerName(std::string_view fromBonjourName) {
  const auto stripped = strippingBonjourInstanceSuffix(fromBonjourName);
  if (auto inner = insideParentheses(stripped, productName)) return std::string(*inner);
  if (auto inner = insideParentheses(stripped, legacyProductName)) return std::string(*inner);
  return std::string(fromBonjourName);
}

}  // namespace kelmora::AppBrand
