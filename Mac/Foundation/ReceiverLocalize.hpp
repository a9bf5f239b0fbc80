#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Text/CatalogFormat.hpp"

namespace kelmora {

// Looks an interface text up by its catalog key ("mac.error.no_receive_file"). The receiver's classes take
// one so that refusals reach the phone in the computer's language; without one the key itself is the text.
using ReceiverLocalize = std::function<std::string(std::string_view key)>;

// The application's texts: the string catalog that `L` reads. What the receiver hands its file writers
// and folder stores in the running application. Any thread.
ReceiverLocalize applicationLocalize();

// The localised text of `key`, or the key itself when `localize` is empty.
inline std::string localizedText(const ReceiverLocalize& localize, std::string_view key) {
  return localize ? localize(key) : std::string(key);
}

// The localised text of `key` with `arguments` put into its "%@" / "%lld" placeholders (positional ones
// such as "%2$@" too), integers written with the interface's locale. Arguments are inserted as they are,
// never read as format directives, so a peer's name cannot change the line. A key without a text (the
// key comes back) gets the arguments appended after ": ", so nothing the phone needs is lost.
std::string formattedTextWith(const ReceiverLocalize& localize, std::string_view key,
                              std::span<const CatalogArgument> arguments);

inline CatalogArgument receiverTextArgument(std::string_view text) {
  return std::string(text);
}
template <std::integral Integer>
CatalogArgument receiverTextArgument(Integer value) {
  if constexpr (std::is_unsigned_v<Integer> && sizeof(Integer) >= sizeof(std::int64_t)) {
    if (value > static_cast<Integer>(std::numeric_limits<std::int64_t>::max())) {
      return std::numeric_limits<std::int64_t>::max();
    }
  }
  return static_cast<std::int64_t>(value);
}

template <class... Args>
std::string formattedText(const ReceiverLocalize& localize, std::string_view key, const Args&... arguments) {
  std::vector<CatalogArgument> values;
  values.reserve(sizeof...(Args));
  (values.push_back(receiverTextArgument(arguments)), ...);
  return formattedTextWith(localize, key, values);
}

}  // namespace kelmora
