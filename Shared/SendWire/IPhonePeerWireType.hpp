#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Shared/Link/FrameCodec.hpp"

namespace kelmora {

// Message numbers of the send wire, which carries one batch of files from a sender (the computer) to a
// receiving phone. Only these nine bytes are message numbers of this wire.
enum class IPhonePeerWireType : std::uint8_t {
  hello = 0xA0,
  helloAck,
  transferOffer,
  transferAccept,
  transferReject,
  mediaManifest,
  mediaChunk,
  transferComplete,
  finalAck,
};

inline constexpr FrameTypeRange iPhonePeerWireTypes{0xA0, 0xA8};

constexpr std::uint8_t rawValue(IPhonePeerWireType type) {
  return static_cast<std::uint8_t>(type);
}

constexpr std::optional<IPhonePeerWireType> iPhonePeerWireTypeFromByte(std::uint8_t byte) {
  if (!iPhonePeerWireTypes.contains(byte)) return std::nullopt;
  return static_cast<IPhonePeerWireType>(byte);
}

// True for the messages only a sender sends; a sender that receives one ends the send.
constexpr bool isSentBySender(IPhonePeerWireType type) {
  switch (type) {
    case IPhonePeerWireType::hello:
    case IPhonePeerWireType::transferOffer:
    case IPhonePeerWireType::mediaManifest:
    case IPhonePeerWireType::mediaChunk:
    case IPhonePeerWireType::transferComplete:
      return true;
    default:
      return false;
  }
}

// The case name, for log lines.
std::string_view iPhonePeerWireTypeName(IPhonePeerWireType type);

}  // namespace kelmora
