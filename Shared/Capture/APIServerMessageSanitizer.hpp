#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelmora {

// Picks the human-readable message out of a capture service's answer and makes it safe to keep and
// show: markup stripped, white space flattened, cut at 240 characters (grapheme clusters), and withheld
// entirely when it looks as if it carries a credential. Pure; any thread.
namespace APIServerMessageSanitizer {

inline constexpr std::size_t maxLength = 240;

// From the first of "message", "error", "detail", "title" that holds a text that survives sanitising,
// else a "status" text other than "ok"; nothing for a body that is not a JSON object.
std::optional<std::string> displayMessage(std::span<const std::uint8_t> body);
std::optional<std::string> sanitize(std::string_view message);

}  // namespace APIServerMessageSanitizer

}  // namespace kelmora
