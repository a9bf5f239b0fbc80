/*
 * Turns a key and its arguments into one line of text, through the catalogue pattern when there is
 * one and by plain joining otherwise.
 */
#include "Mac/Foundation/ReceiverLocalize.hpp"

#include <fmt/format.h>

#include "Mac/Foundation/L.hpp"

namespace kelmora {

ReceiverLocalize applicationLocalize() {
  return [](std::string_view key) { return L::text(key); };
}

std::string formattedTextWith(const ReceiverLocalize& localize, std::string_view key,
                              std::span<const CatalogArgument> arguments) {
  const std::string pattern = localizedText(localize, key);
  if (pattern != key) return formatCatalogText(pattern, arguments, L::locale());
  // No arguments leave the bare key; key "k" with Anna and 3 gives "k: Anna, 3".
  std::string out = pattern;
  const char* separator = ": ";
  for (const auto& argument : arguments) {
    out += separator;
    out += std::visit([](const auto& value) { return fmt::to_string(value); }, argument);
    separator = ", ";
  }
  return out;
}

}  // namespace kelmora
