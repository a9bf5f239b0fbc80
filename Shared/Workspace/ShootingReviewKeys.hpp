#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// The keys that pick and reject the selected photos, and the labels their controls show. Key codes are
// the layout-independent codes of the workspace's key table: 6 is the key where an ANSI keyboard has Z,
// 7 the one where it has X. Pure.
namespace ShootingReviewKeys {

inline constexpr std::uint16_t pickKeyCode = 6;
inline constexpr std::uint16_t rejectKeyCode = 7;

enum class Action { pick, reject };

// The key codes decide first (whatever the layout types on them); then the typed characters,
// lower-cased: "p" and "f" pick, "x" rejects.
std::optional<Action> action(std::uint16_t keyCode, std::string_view typedCharacters);

// The typed character of the action's key, trimmed and upper-cased, when it is one character of letters
// only; otherwise "P" or "X". A US layout gives Z and X, a German one Y and X.
std::string keyLabel(Action action, const std::optional<std::string>& typedCharacter);

// "T (X)" for tooltip T and label X.
std::string help(std::string_view tooltip, std::string_view keyLabel);

}  // namespace ShootingReviewKeys

}  // namespace kelmora
