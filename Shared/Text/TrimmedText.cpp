/*
 * Applies one trim to optional text; the two functions differ only in whether a missing or blank
 * text gives no value or an empty string.
 */
#include "Shared/Text/TrimmedText.hpp"

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

std::optional<std::string> trimmedNonBlank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trimmingWhitespaceAndNewlines(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string trimmedOrEmpty(const std::optional<std::string>& text) {
  return text ? trimmingWhitespaceAndNewlines(*text) : std::string();
}

}  // namespace kelmora
