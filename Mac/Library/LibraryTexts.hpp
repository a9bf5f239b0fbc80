#pragma once

#include <string>
#include <string_view>

namespace kelmora {

// The catalog's user-visible texts by string-catalog key ("shooting.library.local",
// "shooting.library.offline"), from the application's string catalogue.
std::string libraryText(std::string_view key);

}  // namespace kelmora
