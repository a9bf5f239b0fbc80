#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text rules the link applies to values from peers. Lengths count user-perceived characters (extended
// grapheme clusters), so a cut never splits an emoji sequence, a flag or a letter with its accents.
namespace kelmora::LinkText {

// `text` without Unicode white space and line breaks at either end.
std::string_view trimmed(std::string_view text);

// True when `text` is absent or empty after trimming.
bool isBlank(const std::optional<std::string>& text);

std::size_t characterCount(std::string_view text);

// The first `count` user-perceived characters of `text` (all of it when it is shorter).
std::string_view firstCharacters(std::string_view text, std::size_t count);

// As firstCharacters, but also no longer than `maxBytes` bytes of UTF-8, still cut between characters.
std::string_view firstCharacters(std::string_view text, std::size_t count, std::size_t maxBytes);

}  // namespace kelmora::LinkText
