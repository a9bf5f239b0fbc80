#pragma once

// JSON framing of send-wire records. Include only from .cpp files: it pulls in <nlohmann/json.hpp>.

#include <expected>

#include "Shared/Link/LinkJson.hpp"
#include "Shared/SendWire/IPhonePeerHandshake.hpp"

namespace kelmora::IPhonePeerHandshake {

// Writes the record as compact UTF-8 JSON and frames it; fails with `unencodable` or `frameTooLarge`.
template <typename T>
std::expected<std::vector<std::uint8_t>, HandshakeError> encodeJSON(IPhonePeerWireType type, const T& value) {
  const auto text = encodeJson(value);
  if (!text) return std::unexpected(HandshakeError::unencodable);
  return encode(type, std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
}

// Reads a record from a payload: malformed JSON, a missing required key, a wrong kind or an out-of-range
// number fail as a whole.
template <typename T>
std::expected<T, JsonError> decodeJSON(std::span<const std::uint8_t> payload) {
  return decodeJson<T>(payloadText(payload));
}

}  // namespace kelmora::IPhonePeerHandshake
