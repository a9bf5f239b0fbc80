#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "Shared/Link/FrameCodec.hpp"

namespace kelmora {

// Cuts a byte stream into frames, however the transport splits it. Shared by the link's and the send
// wire's parsers, which add their own lock and their own rule for unknown types. Not thread-safe.
//
// Memory stays bounded by one incomplete frame: the payload of the frame in progress is collected
// directly into the vector that is handed out, so a frame is copied once. Payloads of types outside the
// accepted range are counted off, never stored.
class FrameAssembler {
 public:
  struct Frame {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;  // empty for a type outside the accepted range
  };

  enum class Step {
    needMoreBytes,  // all input was taken; the frame in progress (if any) waits for more
    frameComplete,  // a frame is ready in takeFrame(); input may hold more bytes
    invalidLength,  // the length field is 0 or above the limit; the stream cannot be framed further
  };

  explicit FrameAssembler(FrameTypeRange acceptedTypes) : acceptedTypes_(acceptedTypes) {}

  // Takes bytes from the front of `input` (advancing it) until one frame completes, an invalid length is
  // read, or the input is used up. After `invalidLength` the bytes of that header are held until clear().
  Step consume(std::span<const std::uint8_t>& input);

  // Hands out the frame reported by the last `frameComplete`.
  Frame takeFrame();

  void clear();

  // Bytes received and not yet handed out as frames (header bytes plus collected payload).
  std::size_t bufferedByteCount() const;

  // Whether a frame has begun (some of its header arrived) and is not yet handed out.
  bool hasFrameInProgress() const { return headerFill_ > 0; }

  // The bytes still missing from the frame in progress: the rest of its header while that is
  // incomplete, else the rest of its payload; 0 when no frame is in progress.
  std::size_t bytesToFrameEnd() const {
    if (headerFill_ == 0) return 0;
    return headerFill_ < header_.size() ? header_.size() - headerFill_ : payloadRemaining_;
  }

 private:
  void beginPayload(std::size_t available);

  FrameTypeRange acceptedTypes_;
  std::array<std::uint8_t, FrameCodec::headerSize> header_{};
  std::size_t headerFill_ = 0;
  std::size_t payloadRemaining_ = 0;
  std::size_t skippedBytes_ = 0;
  bool keepPayload_ = false;
  bool complete_ = false;
  Frame frame_;
};

}  // namespace kelmora
