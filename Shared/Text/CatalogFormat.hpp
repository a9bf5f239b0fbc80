#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace kelmora {

// One argument of a catalogue text: a 64-bit integer or a UTF-8 text.
using CatalogArgument = std::variant<std::int64_t, std::string>;

// Fills a printf-style catalogue format as translators write it: "%@" takes a text, "%lld", "%ld", "%d"
// or "%i" an integer (written with the digits and grouping of `locale`, an ICU name such as "en_US"),
// "%%" is a percent sign. "%2$@" takes its argument by position (counted from 1), so a translation may
// reorder them; placeholders without a position take the arguments in order. An argument of the other
// kind is written as it is (a text for "%lld" stays that text). A placeholder without an argument, and
// any other "%" sequence, stays as written, so a broken translation shows its mistake and never reads
// beyond the arguments. Pure; any thread.
std::string formatCatalogText(std::string_view format, std::span<const CatalogArgument> arguments,
                              std::string_view locale);

// `value` with the digits and grouping separators of `locale` ("1,234" in en_US, "1.234" in de_DE).
std::string formatLocalizedInteger(std::int64_t value, std::string_view locale);

}  // namespace kelmora
