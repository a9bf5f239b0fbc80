/*
 * Looks up interface texts in a fixed table of key and text pairs compiled into the program. Both
 * functions return a string of their own, so a caller never holds a view into the table.
 * shellFormat builds on shellText and fills the placeholder in what it gets back, so an unknown
 * key passes through both without an error.
 */
#include "Mac/Shell/ShellTexts.hpp"

#include <array>
#include <utility>

namespace kelmora {

namespace {

// English until the shell reads the application's string catalog.
constexpr std::array<std::pair<std::string_view, std::string_view>, 32> kTexts{{
    {"mac.mode.receive", "Receive"},
    {"mac.send_to_iphone.section", "Send to iPhone"},
    {"mac.mode.shooting", "Shootings"},
    {"mac.mode.image_convert", "Convert Images"},
    {"mac.mode.selector", "Sections"},
    {"mac.sidebar.recent", "Recent Shootings"},
    {"mac.sidebar.no_devices", "No iPhones yet"},
    {"mac.receive.active", "Receiving"},
    {"mac.receive.stopped", "Not receiving"},
    {"connection.encrypted", "Encrypted"},
    {"connection.encrypted_hint", "Every connection to an iPhone is encrypted with TLS 1.3."},
    {"connection.wifi", "Wi-Fi"},
    {"connection.usb", "USB"},
    {"connection.connected", "Connected"},
    {"connection.status.offline", "Offline"},
    {"shooting.mac.active", "Shooting in progress"},
    {"shooting.mac.ending", "Shooting is ending"},
    {"shooting.mac.view", "View"},
    {"mac.workspace.sidebar.help", "Show or hide the sidebar"},
    {"mac.workspace.sidebar.toggle", "Sidebar"},
    {"tab.settings", "Settings"},
    {"mac.menu.check_for_updates", "Check for Updates…"},
    {"mac.menu.open_main", "Open %@"},
    {"shooting.presentation.title", "Presentation"},
    {"image_convert.preview.title", "Conversion Preview"},
    {"shooting.live.defaultName", "Shooting %@"},
    {"mac.shell.placeholder", "%@ is not part of this build yet."},
    {"mac.shell.placeholder.overview", "Shootings overview"},
    {"mac.shell.placeholder.settings", "Settings"},
    {"mac.shell.placeholder.sheet", "This sheet"},
    {"mac.shell.placeholder.close", "Close"},
    {"mac.shell.placeholder.workspace", "Shooting workspace"},
}};

}  // namespace

// A linear scan that stops at the first match: if a key were entered twice, the later text would
// never be shown.
std::string shellText(std::string_view key) {
  for (const auto& [k, text] : kTexts) {
    if (k == key) {
      return std::string(text);
    }
  }
  return std::string(key);
}

std::string shellFormat(std::string_view key, std::string_view argument) {
  std::string text = shellText(key);
  // Replaces the first "%@" and does not scan again, so a "%@" inside the argument stays as it is.
  // With "mac.menu.open_main" and "Demo", find gives 5 in "Open %@" and the two characters there
  // are replaced, giving "Open Demo". A text without the placeholder comes back unchanged and the
  // argument is dropped.
  if (auto at = text.find("%@"); at != std::string::npos) {
    text.replace(at, 2, argument);
  }
  return text;
}

}  // namespace kelmora
