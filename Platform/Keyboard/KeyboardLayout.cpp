/*
 * Finds the text a physical key types by compiling XKB keymaps with xkbcommon. current() tries the
 * X server first, then names from the environment, which it resolves through named(). Both routes
 * end in an immutable KeyboardLayout that owns a keymap and its group. named() shares results
 * through a mutex-guarded map, while the server's keymap is fetched anew on each call. typedText()
 * queries the keymap through a state of its own, so threads can share one layout.
 */
#include "Platform/Keyboard/KeyboardLayout.hpp"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace kelmora {

namespace {

constexpr std::string_view kFallbackLayout = "us";

struct ContextDeleter {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct StateDeleter {
  void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
struct ConnectionDeleter {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Context = std::unique_ptr<xkb_context, ContextDeleter>;
using State = std::unique_ptr<xkb_state, StateDeleter>;

// "de" or "us(dvorak)" as layout and variant.
std::pair<std::string, std::string> splitName(std::string_view name) {
  // In "us(dvorak)" the parenthesis is at 2 and the size is 10, so the variant is the 10 - 2 - 2 =
  // 6 characters from 3. An empty name has no '(' and returns before back() is reached.
  const auto open = name.find('(');
  if (open == std::string_view::npos || name.back() != ')') return {std::string(name), {}};
  return {std::string(name.substr(0, open)), std::string(name.substr(open + 1, name.size() - open - 2))};
}

std::string firstOfList(const char* list) {
  // An unset variable reads as empty; "de,us" gives "de".
  std::string_view text = list ? list : "";
  return std::string(text.substr(0, text.find(',')));
}

}  // namespace

struct KeyboardLayout::Compiled {
  xkb_keymap* keymap = nullptr;
  xkb_layout_index_t group = 0;
  ~Compiled() {
    if (keymap) xkb_keymap_unref(keymap);
  }
};

KeyboardLayout::KeyboardLayout(std::unique_ptr<Compiled> compiled, std::string source)
    : compiled_(std::move(compiled)), source_(std::move(source)) {}

// Defined here because deleting the unique_ptr member needs the complete Compiled type.
KeyboardLayout::~KeyboardLayout() = default;

namespace {

std::shared_ptr<const KeyboardLayout> compileNames(const std::string& layout, const std::string& variant) {
  Context context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (!context) return nullptr;
  // An unknown name is an answer (none), not an error worth xkbcommon's own lines on stderr.
  xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
  // Rules, model and options stay null, which leaves them to xkbcommon's defaults. The pointers
  // borrow from the two strings, which outlive the compile.
  xkb_rule_names names{};
  names.layout = layout.c_str();
  names.variant = variant.empty() ? nullptr : variant.c_str();
  auto compiled = std::make_unique<KeyboardLayout::Compiled>();
  compiled->keymap = xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!compiled->keymap) return nullptr;
  // xkbcommon falls back to its default layout for an unknown name; a name it did not compile is none.
  const char* compiledName = xkb_keymap_layout_get_name(compiled->keymap, 0);
  if (!compiledName) return nullptr;
  return std::make_shared<const KeyboardLayout>(
      std::move(compiled), "names:" + layout + (variant.empty() ? std::string() : "(" + variant + ")"));
}

// The X server's keymap and its effective group, when a server answers.
std::shared_ptr<const KeyboardLayout> fromX11() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection(xcb_connect(nullptr, nullptr));
  // xcb_connect reports failure through the connection's error state, and even a failed connection
  // must be released, which the deleter does.
  if (!connection || xcb_connection_has_error(connection.get())) return nullptr;
  if (!xkb_x11_setup_xkb_extension(connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                                   XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                   nullptr, nullptr, nullptr, nullptr))
    return nullptr;
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection.get());
  if (device < 0) return nullptr;
  Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!context) return nullptr;
  auto compiled = std::make_unique<KeyboardLayout::Compiled>();
  compiled->keymap =
      xkb_x11_keymap_new_from_device(context.get(), connection.get(), device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!compiled->keymap) return nullptr;
  // The state serves just to read the active group. Without it the group stays 0, the keymap's
  // first layout.
  State state(xkb_x11_state_new_from_device(compiled->keymap, connection.get(), device));
  if (state) compiled->group = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE);
  return std::make_shared<const KeyboardLayout>(std::move(compiled), "x11");
}

}  // namespace

std::shared_ptr<const KeyboardLayout> KeyboardLayout::current() {
  if (auto layout = fromX11()) return layout;
  std::string layout = firstOfList(std::getenv("XKB_DEFAULT_LAYOUT"));
  std::string variant;
  if (layout.empty()) {
    layout = kFallbackLayout;
  } else {
    // The first entries of both lists belong together: "de,us" with "nodeadkeys," becomes
    // "de(nodeadkeys)". A variant without a layout is ignored.
    variant = firstOfList(std::getenv("XKB_DEFAULT_VARIANT"));
  }
  const std::string name = variant.empty() ? layout : layout + "(" + variant + ")";
  if (auto compiled = named(name)) return compiled;
  return named(kFallbackLayout);
}

std::shared_ptr<const KeyboardLayout> KeyboardLayout::named(std::string_view name) {
  // Compiling from the data files takes milliseconds and the files do not change under a running
  // program, so each name is compiled once.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const KeyboardLayout>, std::less<>> compiled;
  // Held during the compile too, so two threads asking for the same new name do not both build it.
  std::lock_guard lock(mutex);
  if (auto it = compiled.find(name); it != compiled.end()) return it->second;
  const auto [layout, variant] = splitName(name);
  if (layout.empty()) return nullptr;
  auto made = compileNames(layout, variant);
  // A failure is not stored, so the next call for that name tries again.
  if (made) compiled.emplace(std::string(name), made);
  return made;
}

// Keycode 38, for example, is evdev 30 plus 8: it types "a" on "us" and "q" on "fr".
std::optional<std::string> KeyboardLayout::typedText(std::uint32_t xkbKeycode) const {
  if (!compiled_->keymap || xkbKeycode < xkb_keymap_min_keycode(compiled_->keymap) ||
      xkbKeycode > xkb_keymap_max_keycode(compiled_->keymap))
    return std::nullopt;
  State state(xkb_state_new(compiled_->keymap));
  if (!state) return std::nullopt;
  // No modifier, the layout's group only.
  xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, compiled_->group);
  char buffer[64];
  const int length = xkb_state_key_get_utf8(state.get(), xkbKeycode, buffer, sizeof buffer);
  // The length is what the text needs without its terminator, so 64 or more means it was cut to
  // fit, and a cut text is dropped.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace kelmora
