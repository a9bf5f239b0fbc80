#pragma once

#include <optional>
#include <string>

namespace kelmora {

// An optional text without leading and trailing white space and line breaks (the trim of
// Shared/Text/UnicodeText): none when it is absent or trims to empty.
std::optional<std::string> trimmedNonBlank(const std::optional<std::string>& text);
// The same trim; empty when absent.
std::string trimmedOrEmpty(const std::optional<std::string>& text);

}  // namespace kelmora
