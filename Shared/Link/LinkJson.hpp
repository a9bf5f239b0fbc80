#pragma once

// Framing of JSON records. Include only from .cpp files: it pulls in <nlohmann/json.hpp> through the
// Shared/Json helpers.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Link/FrameCodec.hpp"

namespace kelmora {

// The payload bytes read as text, without copying.
inline std::string_view payloadText(std::span<const std::uint8_t> payload) {
  return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

namespace FrameCodec {

// Writes `value` as compact UTF-8 JSON (keys are the field names, absent optionals left out, dates as
// whole-second UTC text) and frames it. Fails with `unencodable` when the record cannot be written
// (a non-finite number) or `frameTooLarge`.
template <typename T>
std::expected<std::vector<std::uint8_t>, CodecError> encodeJSON(MessageType type, const T& value) {
  const auto text = encodeJson(value);
  if (!text) return std::unexpected(CodecError::unencodable);
  return encode(type, std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
}

}  // namespace FrameCodec

// Reads a link record from a frame's payload. A payload that does not decode fails as a whole; the
// handler of that message decides what to answer, the connection is not affected.
template <typename T>
std::expected<T, JsonError> decodeLinkPayload(std::span<const std::uint8_t> payload) {
  return decodeJson<T>(payloadText(payload));
}

}  // namespace kelmora
