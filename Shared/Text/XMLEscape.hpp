#pragma once

#include <string>
#include <string_view>

namespace kelmora {

// The text with "&", "<", ">" and '"' written as XML's entities, so it stands as an element's text or
// inside a double-quoted attribute; every other byte, UTF-8 included, is copied as it is.
std::string escapedXMLText(std::string_view text);

}  // namespace kelmora
