#pragma once

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <span>
#include <string_view>

#include "Shared/Capture/APIDataPayload.hpp"
#include "Shared/Capture/APIDataQRError.hpp"

namespace kelmora {

// Turns the text of a scanned data QR code (a JSON document under "_kelmora") into an APIDataPayload,
// or refuses it with the first failing rule's APIDataQRError. Pure; any thread.
namespace APIDataQRParser {

inline constexpr std::int64_t supportedVersion = 1;
// No QR code holds more; longer text is refused as invalidJSON before it is read.
inline constexpr std::size_t maxTextBytes = 64 * 1024;

// Trims white space and line breaks at both ends, then parses the UTF-8 bytes.
std::expected<APIDataPayload, APIDataQRError> parse(std::string_view text);
// The parse proper, on bytes as scanned.
std::expected<APIDataPayload, APIDataQRError> parseData(std::span<const std::uint8_t> data);
// The "image" value, nullptr when the key is missing.
std::expected<APIDataImagePolicy, APIDataQRError> parseImagePolicy(const nlohmann::json* value);

}  // namespace APIDataQRParser

}  // namespace kelmora
