#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// The receiver's user-visible texts by string-catalog key ("mac.status.paired", "mac.error.not_paired"),
// English until the application's string catalog carries them. A key without a text comes back as
// itself, as the catalog does.
std::string receiverText(std::string_view key);

// The text of `key` with its placeholders filled in order from `arguments` (all texts). Arguments are
// inserted as they are, never read as format directives, so a peer's name cannot change the line.
std::string receiverText(std::string_view key, const std::vector<std::string>& arguments);

}  // namespace kelmora
