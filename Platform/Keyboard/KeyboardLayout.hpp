#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// A keyboard layout as the desktop compiles it (xkbcommon): what each physical key types. Immutable once
// made; any thread.
class KeyboardLayout {
 public:
  // The layout the user types with now: the X server's keymap in its current group when a server is
  // reachable ($DISPLAY), else the layout named by $XKB_DEFAULT_LAYOUT (and $XKB_DEFAULT_VARIANT), else
  // "us". None when not even that compiles (no keyboard data installed). Reads the server or the data
  // files on every call, so a switch of layout shows at once.
  static std::shared_ptr<const KeyboardLayout> current();

  // The layout of an XKB name such as "us", "de" or "us(dvorak)", compiled from the installed data with
  // the environment's defaults ignored. None for a name the data does not know.
  static std::shared_ptr<const KeyboardLayout> named(std::string_view name);

  ~KeyboardLayout();
  KeyboardLayout(const KeyboardLayout&) = delete;
  KeyboardLayout& operator=(const KeyboardLayout&) = delete;

  // The text the key of this XKB keycode (evdev code plus 8) types without modifiers, as UTF-8; none
  // for a key that types nothing (a modifier, a dead key) or a keycode the layout lacks.
  std::optional<std::string> typedText(std::uint32_t xkbKeycode) const;

  // What made it, for logs: "x11", or "names:<layout>(<variant>)".
  const std::string& source() const { return source_; }

  // The compiled keymap; its type lives in the implementation only, so nothing else can make one.
  struct Compiled;
  KeyboardLayout(std::unique_ptr<Compiled> compiled, std::string source);

 private:
  std::unique_ptr<Compiled> compiled_;
  std::string source_;
};

}  // namespace kelmora
