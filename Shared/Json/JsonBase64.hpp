#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kelmora {

class JsonObjectReader;

// An optional member holding bytes as strict Base64 text: none when the key is absent or null; a
// JsonDecodeError (invalidValue) when the text is not Base64, so a damaged blob fails its record
// instead of decoding to other bytes.
std::optional<std::vector<std::uint8_t>> optionalBase64(const JsonObjectReader& reader, std::string_view key);

}  // namespace kelmora
