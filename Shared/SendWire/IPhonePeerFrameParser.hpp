#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <variant>
#include <vector>

#include "Shared/Link/FrameAssembler.hpp"
#include "Shared/SendWire/IPhonePeerWireType.hpp"

namespace kelmora {

// Cuts the bytes of one send-wire connection into frames. Unlike the link's parser it refuses what it
// cannot frame: a frame of an unknown message number, or a length field of 0 or above 16777216, ends
// parsing with `Rejected` and drops everything buffered. The parser then stays rejected (every later
// append answers the same) until reset(), because the stream cannot be trusted to be aligned again.
//
// Thread safety: append and reset each hold the parser's lock for their whole run.
class IPhonePeerFrameParser {
 public:
  struct Frame {
    IPhonePeerWireType type;
    std::vector<std::uint8_t> payload;
  };
  // Complete frames in arrival order; possibly none.
  struct Frames {
    std::vector<Frame> frames;
  };
  // Parsing stopped; carries the offending type byte, or 0 when the length field itself was invalid.
  // Frames completed earlier in the same append are discarded.
  struct Rejected {
    std::uint8_t type;
  };
  using Outcome = std::variant<Frames, Rejected>;

  Outcome append(std::span<const std::uint8_t> bytes);

  // Empties the buffer and forgets a rejection, for reuse.
  void reset();

  std::size_t bufferedByteCount() const;

 private:
  mutable std::mutex lock_;
  FrameAssembler assembler_{iPhonePeerWireTypes};  // guarded by lock_
  std::optional<std::uint8_t> rejectedType_;       // guarded by lock_
};

}  // namespace kelmora
