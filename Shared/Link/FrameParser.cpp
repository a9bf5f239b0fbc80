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

FrameParser::FrameViews FrameParser::appendInPlace(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(lock_);
  FrameViews views;
  if (failed_) return views;
  // A frame begun in earlier bytes is completed through the assembler, which holds its start.
  if (assembler_.hasFrameInProgress()) {
    switch (assembler_.consume(bytes)) {
      case FrameAssembler::Step::needMoreBytes:
        return views;
      case FrameAssembler::Step::invalidLength:
        assembler_.clear();
        failed_ = true;
        return views;
      case FrameAssembler::Step::frameComplete: {
        auto frame = assembler_.takeFrame();
        if (auto type = messageTypeFromByte(frame.type)) {
          views.carried = std::move(frame.payload);
          views.frames.push_back({*type, views.carried});
        }
        break;
      }
    }
  }
  while (bytes.size() >= FrameCodec::headerSize) {
    const std::uint32_t length = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                 (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    if (length == 0 || length > FrameCodec::maxFrameSize) {
      assembler_.clear();
      failed_ = true;
      return views;
    }
    const std::size_t frameSize = std::size_t{4} + length;
    if (bytes.size() < frameSize) break;
    if (auto type = messageTypeFromByte(bytes[4])) {
      views.frames.push_back({*type, bytes.subspan(FrameCodec::headerSize, length - 1)});
    }
    bytes = bytes.subspan(frameSize);
  }
  // The start of a frame cut by the end of the bytes: the assembler keeps it (never a complete frame).
  if (!bytes.empty() && assembler_.consume(bytes) == FrameAssembler::Step::invalidLength) {
    assembler_.clear();
    failed_ = true;
  }
  return views;
}

std::size_t FrameParser::bytesToFrameEnd() const {
  std::lock_guard guard(lock_);
  return assembler_.bytesToFrameEnd();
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
