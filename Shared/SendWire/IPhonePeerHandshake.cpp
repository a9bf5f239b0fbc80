/*
 * Wraps a payload in the link's frame layout under a send-wire message number and reports a
 * refusal by the codec as `frameTooLarge`.
 */
#include "Shared/SendWire/IPhonePeerHandshake.hpp"

namespace kelmora::IPhonePeerHandshake {

std::expected<std::vector<std::uint8_t>, HandshakeError> encode(IPhonePeerWireType type,
                                                                std::span<const std::uint8_t> payload) {
  auto frame = FrameCodec::encodeFrame(rawValue(type), payload);
  if (!frame) return std::unexpected(HandshakeError::frameTooLarge);
  return std::move(*frame);
}

}  // namespace kelmora::IPhonePeerHandshake
