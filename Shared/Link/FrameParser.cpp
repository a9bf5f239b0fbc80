#include "Shared/Link/FrameParser.hpp"

namespace kelmora {

std::vector<FrameParser::Frame> FrameParser::append(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(lock_);
  std::vector<Frame> frames;
  if (failed_) return frames;
  while (true) {
    switch (assembler_.consume(bytes)) {
      case FrameAssembler::Step::needMoreBytes:
        return frames;
      case FrameAssembler::Step::invalidLength:
        assembler_.clear();
        failed_ = true;
        return frames;
      case FrameAssembler::Step::frameComplete: {
        auto frame = assembler_.takeFrame();
        if (auto type = messageTypeFromByte(frame.type)) frames.push_back({*type, std::move(frame.payload)});
        break;
      }
    }
  }
}

void FrameParser::reset() {
  std::lock_guard guard(lock_);
  assembler_.clear();
  failed_ = false;
}

bool FrameParser::framingFailed() const {
  std::lock_guard guard(lock_);
  return failed_;
}

std::size_t FrameParser::bufferedByteCount() const {
  std::lock_guard guard(lock_);
  return assembler_.bufferedByteCount();
}

}  // namespace kelmora
