#pragma once
// The interface texts of the conversion services, looked up by catalogue key in the application's string
// catalogue (L); every caller goes through these functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

namespace ImageConvertTexts {

// The text of a key without arguments; the key itself when it is unknown.
std::string text(std::string_view key);
// The text of a key with one count ("image_convert.import.rejected_raw", ...).
std::string count(std::string_view key, std::int64_t n);

// The one-line summary of a finished run (the first matching rule wins: cancelled, all converted,
// partial with or without the last failed name, only failures with a name, the general counts).
std::string summary(std::int64_t succeeded, std::int64_t failed, std::int64_t total, bool cancelled,
                    const std::optional<std::string>& lastFailedFilename);

}  // namespace ImageConvertTexts

}  // namespace kelmora
