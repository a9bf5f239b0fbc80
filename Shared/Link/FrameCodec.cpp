#include "Shared/Link/FrameCodec.hpp"

namespace kelmora::FrameCodec {

std::expected<std::vector<std::uint8_t>, CodecError> encodeFrame(std::uint8_t type,
                                                                 std::span<const std::uint8_t> payload) {
  return encodeFrame(std::vector<std::uint8_t>{}, type, payload);
}

std::expected<std::array<std::uint8_t, headerSize>, CodecError> encodeHeader(std::uint8_t type,
                                                                             std::size_t payloadSize) {
  // Compared in 64 bits so that a span larger than 4 GiB cannot wrap around the limit.
  const auto length = static_cast<std::uint64_t>(payloadSize) + 1;
  if (length > static_cast<std::uint64_t>(maxFrameSize)) return std::unexpected(CodecError::frameTooLarge);
  return std::array<std::uint8_t, headerSize>{
      static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
      static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), type};
}

std::expected<std::vector<std::uint8_t>, CodecError> encodeFrame(std::vector<std::uint8_t> frame,
                                                                 std::uint8_t type,
                                                                 std::span<const std::uint8_t> payload) {
  const auto header = encodeHeader(type, payload.size());
  if (!header) return std::unexpected(header.error());
  frame.clear();
  frame.reserve(payload.size() + headerSize);
  frame.insert(frame.end(), header->begin(), header->end());
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

}  // namespace kelmora::FrameCodec
