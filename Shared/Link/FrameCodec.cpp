#include "Shared/Link/FrameCodec.hpp"

namespace kelmora::FrameCodec {

std::expected<std::vector<std::uint8_t>, CodecError> encodeFrame(std::uint8_t type,
                                                                 std::span<const std::uint8_t> payload) {
  return encodeFrame(std::vector<std::uint8_t>{}, type, payload);
}

std::expected<std::vector<std::uint8_t>, CodecError> encodeFrame(std::vector<std::uint8_t> frame,
                                                                 std::uint8_t type,
                                                                 std::span<const std::uint8_t> payload) {
  // Compared in 64 bits so that a span larger than 4 GiB cannot wrap around the limit.
  const auto length = static_cast<std::uint64_t>(payload.size()) + 1;
  if (length > static_cast<std::uint64_t>(maxFrameSize)) return std::unexpected(CodecError::frameTooLarge);

  frame.clear();
  frame.reserve(payload.size() + headerSize);
  frame.push_back(static_cast<std::uint8_t>(length >> 24));
  frame.push_back(static_cast<std::uint8_t>(length >> 16));
  frame.push_back(static_cast<std::uint8_t>(length >> 8));
  frame.push_back(static_cast<std::uint8_t>(length));
  frame.push_back(type);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

}  // namespace kelmora::FrameCodec
