#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "Shared/Link/MessageType.hpp"

namespace kelmora {

// The message numbers one framing accepts. The link and the send wire share the frame layout and its
// limit but not their numbers, so each parser is built with its own range.
struct FrameTypeRange {
  std::uint8_t first;
  std::uint8_t last;

  constexpr bool contains(std::uint8_t type) const { return type >= first && type <= last; }
};

// One frame is a 4-byte big-endian length, a type byte and a payload; the length counts the type byte
// and the payload. Pure functions, usable from any thread.
namespace FrameCodec {

// The largest valid length field: a payload of up to 16777215 bytes plus its type byte.
inline constexpr std::int64_t maxFrameSize = 16777216;
inline constexpr std::size_t headerSize = 5;
inline constexpr FrameTypeRange linkTypes{firstMessageTypeByte, lastMessageTypeByte};

// Only `frameTooLarge` is produced by encoding; `unencodable` comes from records whose JSON cannot be
// written (a non-finite number). Parsers never fail: they drop or refuse what they cannot use.
enum class CodecError { unknownType, frameTooLarge, truncated, unencodable };

// Builds one frame with any type byte, in one allocation and one copy of the payload. Fails with
// `frameTooLarge` when the payload is 16777216 bytes or more.
std::expected<std::vector<std::uint8_t>, CodecError> encodeFrame(std::uint8_t type,
                                                                 std::span<const std::uint8_t> payload);
// The same frame built in `frame`, whose contents are replaced and whose memory is kept: a sender of many
// large frames hands back the buffer of one already sent instead of allocating each.
std::expected<std::vector<std::uint8_t>, CodecError> encodeFrame(std::vector<std::uint8_t> frame,
                                                                 std::uint8_t type,
                                                                 std::span<const std::uint8_t> payload);

// Only the header of a frame whose payload is `payloadSize` bytes, for a sender that writes the payload
// from where it lies. Fails as `encodeFrame` does.
std::expected<std::array<std::uint8_t, headerSize>, CodecError> encodeHeader(std::uint8_t type,
                                                                             std::size_t payloadSize);

// Builds one link frame; the payload is copied unchanged.
inline std::expected<std::vector<std::uint8_t>, CodecError> encode(MessageType type,
                                                                   std::span<const std::uint8_t> payload) {
  return encodeFrame(rawValue(type), payload);
}

}  // namespace FrameCodec
}  // namespace kelmora
