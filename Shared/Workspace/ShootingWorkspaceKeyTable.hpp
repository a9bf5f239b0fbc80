#pragma once

#include <cstdint>
#include <optional>

namespace kelmora {

// The keys the shooting workspace acts on, by the workspace's own layout-independent key codes, and the
// one table that finds them from what a key event carries: the XKB keycode of the physical key
// (the evdev code plus 8, what X11 and Wayland report as the native scan code) or the toolkit's key.
// The pick and reject keys (codes 6 and 7, ShootingReviewKeys) are positions, found by keycode only:
// their toolkit key follows the layout. Pure.
namespace ShootingWorkspaceKeyTable {

inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t deleteBackward = 51;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t forwardDelete = 117;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;

struct Row {
  std::uint16_t code;
  std::uint32_t xkbKeycode;
  // The toolkit's key number (Qt::Key); 0 where the key is a position only. Views check these against
  // the toolkit's own constants at compile time.
  int toolkitKey;
};

inline constexpr Row rows[] = {
    {6, 52, 0},                        // the Z position (AB01)
    {7, 53, 0},                        // the X position (AB02)
    {returnKey, 36, 0x01000004},       // Return
    {space, 65, 0x20},                 // Space
    {deleteBackward, 22, 0x01000003},  // BackSpace
    {escape, 9, 0x01000000},           // Escape
    {forwardDelete, 119, 0x01000007},  // Delete
    {leftArrow, 113, 0x01000012},      // Left
    {rightArrow, 114, 0x01000014},     // Right
    {downArrow, 116, 0x01000015},      // Down
    {upArrow, 111, 0x01000013},        // Up
};

constexpr std::optional<std::uint16_t> fromXkbKeycode(std::uint32_t keycode) {
  for (const Row& row : rows)
    if (row.xkbKeycode == keycode) return row.code;
  return std::nullopt;
}

constexpr std::optional<std::uint16_t> fromToolkitKey(int key) {
  if (key == 0) return std::nullopt;
  for (const Row& row : rows)
    if (row.toolkitKey == key) return row.code;
  return std::nullopt;
}

constexpr std::optional<std::uint32_t> xkbKeycode(std::uint16_t code) {
  for (const Row& row : rows)
    if (row.code == code) return row.xkbKeycode;
  return std::nullopt;
}

// The physical key decides when it is one of the table's (so the Z position stays the pick key on any
// layout); a key the table does not know by position (a keypad arrow, an event without a scan code)
// is looked up by its toolkit key.
constexpr std::optional<std::uint16_t> resolve(std::uint32_t xkbKeycodeOfEvent, int toolkitKey) {
  if (auto code = fromXkbKeycode(xkbKeycodeOfEvent)) return code;
  return fromToolkitKey(toolkitKey);
}

}  // namespace ShootingWorkspaceKeyTable

}  // namespace kelmora
