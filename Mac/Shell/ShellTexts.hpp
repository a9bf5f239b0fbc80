#pragma once

#include <string>
#include <string_view>

namespace kelmora {

// The windows' texts by catalog key ("mac.mode.receive"). A key without a text answers itself.
std::string shellText(std::string_view key);
// The text of a format key with its one "%@" replaced by `argument`.
std::string shellFormat(std::string_view key, std::string_view argument);

}  // namespace kelmora
