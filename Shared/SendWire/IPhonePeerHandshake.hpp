#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "Shared/Link/FrameCodec.hpp"
#include "Shared/SendWire/IPhonePeerWireType.hpp"

namespace kelmora::IPhonePeerHandshake {

// Same layout and limit as the link's frames (FrameCodec); only the message numbers differ.
inline constexpr std::int64_t maxFrameSize = FrameCodec::maxFrameSize;

enum class HandshakeError { frameTooLarge, unencodable };

// Builds one send-wire frame in one allocation. Fails with `frameTooLarge` when the payload is 16777216
// bytes or more; nothing is produced then.
std::expected<std::vector<std::uint8_t>, HandshakeError> encode(IPhonePeerWireType type,
                                                                std::span<const std::uint8_t> payload);

}  // namespace kelmora::IPhonePeerHandshake
