/*
 * Copies a stored value's raw bytes to the first free side key, or finds the side key that already
 * holds the same bytes, and logs only when it writes a new copy.
 */
#include "Mac/Folders/UnreadableValue.hpp"

#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Log/LogArgument.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {

std::string keepUnreadableValueAside(Defaults& defaults, std::string_view key,
                                     const std::vector<std::uint8_t>& bytes) {
  std::string asideKey = std::string(key) + ".unreadable";
  for (int i = 2; defaults.contains(asideKey); ++i) {
    // The same bytes met again at the next start are kept once.
    if (defaults.data(asideKey) == bytes) return asideKey;
    // With "<key>.unreadable" and "<key>.unreadable-2" both taken by other bytes, i is 3 here and
    // the next candidate ends in "-3".
    asideKey = std::string(key) + ".unreadable-" + std::to_string(i);
  }
  defaults.setData(asideKey, Defaults::Bytes(bytes.begin(), bytes.end()));
  static const Logger logger("app.kelmora", "folders");
  logger.error("FOLDERS stored value not read whole, kept aside",
               {logPublic("key", std::string(key)), logPublic("aside", asideKey)});
  return asideKey;
}

}  // namespace kelmora
