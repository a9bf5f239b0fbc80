#include "Shared/Workspace/ShootingReviewKeys.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::ShootingReviewKeys {

namespace {

// One user-perceived character whose every scalar is a letter (a letter with its combining marks is not
// all letters, so it falls back too, as a dead key would).
bool isSingleLetter(std::string_view text) {
  if (text.empty() || graphemeClusterCount(text) != 1) return false;
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  for (int32_t i = 0; i < unicode.length();) {
    UChar32 scalar = unicode.char32At(i);
    if (!u_isalpha(scalar)) return false;
    i += U16_LENGTH(scalar);
  }
  return true;
}

}  // namespace

std::optional<Action> action(std::uint16_t keyCode, std::string_view typedCharacters) {
  if (keyCode == pickKeyCode) return Action::pick;
  if (keyCode == rejectKeyCode) return Action::reject;
  std::string typed = lowercased(typedCharacters);
  if (typed == "p" || typed == "f") return Action::pick;
  if (typed == "x") return Action::reject;
  return std::nullopt;
}

std::string keyLabel(Action action, const std::optional<std::string>& typedCharacter) {
  if (typedCharacter) {
    std::string trimmed = trimmingWhitespaceAndNewlines(*typedCharacter);
    if (isValidUtf8(trimmed) && isSingleLetter(trimmed)) return uppercased(trimmed);
  }
  return action == Action::pick ? "P" : "X";
}

std::string help(std::string_view tooltip, std::string_view keyLabel) {
  std::string text(tooltip);
  text += " (";
  text += keyLabel;
  text += ")";
  return text;
}

}  // namespace kelmora::ShootingReviewKeys
