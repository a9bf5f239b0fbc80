/*
 * Translates a workspace key code to an XKB keycode and asks a layout, given or current, for its
 * text; a step without an answer ends in nullopt.
 */
#include "Platform/Keyboard/ShootingReviewKeyCaps.hpp"

#include "Platform/Keyboard/KeyboardLayout.hpp"
#include "Shared/Workspace/ShootingWorkspaceKeyTable.hpp"

namespace kelmora::ShootingReviewKeyCaps {

std::optional<std::string> typedCharacter(std::uint16_t keyCode, const KeyboardLayout& layout) {
  const auto keycode = ShootingWorkspaceKeyTable::xkbKeycode(keyCode);
  if (!keycode) return std::nullopt;
  return layout.typedText(*keycode);
}

std::optional<std::string> typedCharacter(std::uint16_t keyCode) {
  const auto layout = KeyboardLayout::current();
  if (!layout) return std::nullopt;
  return typedCharacter(keyCode, *layout);
}

}  // namespace kelmora::ShootingReviewKeyCaps
