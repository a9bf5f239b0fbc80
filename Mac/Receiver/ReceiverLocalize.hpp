#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace kelmora {

// Looks an interface text up by its catalog key ("mac.error.no_receive_file"). The receiver's classes take
// one so that refusals reach the phone in the Mac's language; without one the key itself is the text.
using ReceiverLocalize = std::function<std::string(std::string_view key)>;

// The localised text of `key`, or the key itself when `localize` is empty.
inline std::string localizedText(const ReceiverLocalize& localize, std::string_view key) {
  return localize ? localize(key) : std::string(key);
}

// The localised text of `key` with `arguments` filled into its "{}" places, in order. A text without
// places (no catalog entry) gets the arguments appended after ": ", so nothing the phone needs is lost.
template <class... Args>
std::string formattedText(const ReceiverLocalize& localize, std::string_view key, const Args&... arguments) {
  const std::string pattern = localizedText(localize, key);
  if (pattern.find("{}") != std::string::npos) {
    try {
      return fmt::format(fmt::runtime(pattern), arguments...);
    } catch (const fmt::format_error&) {
    }
  }
  std::string out = pattern;
  const char* separator = ": ";
  ((out += separator, out += fmt::to_string(arguments), separator = ", "), ...);
  return out;
}

}  // namespace kelmora
