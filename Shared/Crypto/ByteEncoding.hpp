#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

enum class HexCase { lower, upper };

// Two hex digits per byte, no separators.
std::string hexEncode(std::span<const std::uint8_t> bytes, HexCase letterCase = HexCase::lower);

// Either case; nullopt for an odd length or any non-hex character (white space included).
std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text);

// Standard alphabet (RFC 4648 section 4) with "=" padding, no line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);

// Strict: standard alphabet, padding required, no white space, zero unused bits; nullopt otherwise.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);
// As base64Decode, the bytes as text.
std::optional<std::string> base64DecodeText(std::string_view text);
// Whether base64Decode takes `text`, without making its bytes.
bool isBase64(std::string_view text);

// The URL-safe alphabet (RFC 4648 section 5: "-" and "_" for "+" and "/") without "=" padding.
std::string base64UrlEncode(std::span<const std::uint8_t> bytes);

// Takes the URL-safe alphabet and the standard one, padded or not: "-" and "_" are read as "+" and "/",
// missing padding is supplied, then the text is read as strictly as base64Decode (so white space, a
// length that leaves a remainder of one, or stray padding never decode). nullopt otherwise.
std::optional<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text);

}  // namespace kelmora
