#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelmora {

class KeyboardLayout;

// What the workspace's review keys type on the user's keyboard, for their key caps
// (ShootingReviewKeys::keyLabel makes the label of it). Any thread; blocking for a moment (it reads
// the keyboard layout each time).
namespace ShootingReviewKeyCaps {

// The typed character of the key with this workspace key code (ShootingWorkspaceKeyTable) on the
// current layout, without modifiers; none when the code names no physical key, no layout is
// available or the key types nothing.
std::optional<std::string> typedCharacter(std::uint16_t keyCode);

// The same on a given layout.
std::optional<std::string> typedCharacter(std::uint16_t keyCode, const KeyboardLayout& layout);

}  // namespace ShootingReviewKeyCaps

}  // namespace kelmora
