/*
 * Escapes text for XML in a single pass over its bytes.
 */
#include "Shared/Text/XMLEscape.hpp"

namespace kelmora {

std::string escapedXMLText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    std::string_view entity;
    switch (c) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      default:
        // Bytes of multi-byte UTF-8 characters are 0x80 or above, so none can match a case above.
        out.push_back(c);
        continue;
    }
    out.append(entity);
  }
  return out;
}

}  // namespace kelmora
