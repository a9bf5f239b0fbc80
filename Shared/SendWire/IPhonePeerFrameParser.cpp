/*
 * Feeds arriving bytes to the assembler under one lock and collects frames until it needs more
 * bytes or a bad frame latches the rejection.
 */
#include "Shared/SendWire/IPhonePeerFrameParser.hpp"

namespace kelmora {

IPhonePeerFrameParser::Outcome IPhonePeerFrameParser::append(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(lock_);
  if (rejectedType_) return Rejected{*rejectedType_};
  Frames out;
  while (true) {
    switch (assembler_.consume(bytes)) {
      case FrameAssembler::Step::needMoreBytes:
        return out;
      case FrameAssembler::Step::invalidLength:
        assembler_.clear();
        // The 0 must be stored too: having a value, whatever it is, marks the parser as rejected.
        rejectedType_ = 0;
        return Rejected{0};
      case FrameAssembler::Step::frameComplete: {
        auto frame = assembler_.takeFrame();
        auto type = iPhonePeerWireTypeFromByte(frame.type);
        if (!type) {
          assembler_.clear();
          rejectedType_ = frame.type;
          return Rejected{frame.type};
        }
        out.frames.push_back({*type, std::move(frame.payload)});
        // Leaves only the switch; the loop then looks for a further frame in the same bytes.
        break;
      }
    }
  }
}

void IPhonePeerFrameParser::reset() {
  std::lock_guard guard(lock_);
  assembler_.clear();
  rejectedType_.reset();
}

std::size_t IPhonePeerFrameParser::bufferedByteCount() const {
  std::lock_guard guard(lock_);
  return assembler_.bufferedByteCount();
}

}  // namespace kelmora
