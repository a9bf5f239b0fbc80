#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QKeyEvent;

namespace kelmora {

// One key-down as the workspace's key handler reads it: the workspace key code of the physical key
// (ShootingWorkspaceKeyTable), the characters it types ignoring every modifier but Shift, lower-cased,
// and the four modifiers of the key table. Ctrl stands for Command, the Meta (Super) key for Control,
// Alt for Option; Caps Lock, keypad and group switch are not modifiers here.
struct ShootingWorkspaceKeyPress {
  std::optional<std::uint16_t> keyCode;
  std::string characters;
  bool shift = false;
  bool control = false;
  bool option = false;
  bool command = false;

  // From a toolkit event: the native scan code (the XKB keycode on X11 and Wayland) decides the key code
  // when the table knows that position, else the toolkit key does.
  static ShootingWorkspaceKeyPress from(const QKeyEvent& event);
};

}  // namespace kelmora
