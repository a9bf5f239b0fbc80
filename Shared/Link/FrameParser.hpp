#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "Shared/Link/FrameAssembler.hpp"
#include "Shared/Link/MessageType.hpp"

namespace kelmora {

// Cuts the bytes received on one link connection into frames. Owned by exactly one connection.
//
// Thread safety: every member takes the parser's lock for its whole run, so the connection's queue may
// append while another thread (a cancel on the main queue) resets.
//
// Rules: a frame whose type byte is no MessageType (0, 46..255) is consumed and dropped without a report;
// the frames after it are parsed normally. A length field of 0 or above 16777216 means the stream has lost
// its framing: everything buffered is dropped and the parser stays broken, returning no further frames,
// until reset(). It never tries to find a later frame boundary, because the bytes after a broken header
// are usually the middle of a file chunk. The owner should close such a connection (framingFailed()).
class FrameParser {
 public:
  struct Frame {
    MessageType type;
    std::vector<std::uint8_t> payload;  // an independent copy; empty for an empty payload
  };

  // Adds the bytes and returns every frame now complete, in stream order. Frames completed before a
  // broken length field in the same bytes are still returned.
  std::vector<Frame> append(std::span<const std::uint8_t> bytes);

  // A frame seen where it lies: inside the bytes given to `appendInPlace`, or inside `carried`.
  struct FrameView {
    MessageType type;
    std::span<const std::uint8_t> payload;
  };
  struct FrameViews {
    // The payload of a frame that began in earlier bytes and completed in these: only such a frame
    // is collected (copied); it is always the first of `frames`.
    std::vector<std::uint8_t> carried;
    std::vector<FrameView> frames;
  };
  // The same rules as `append`, without copying: every frame lying whole inside `bytes` is returned as
  // a view into `bytes`, which must outlive the views. Only the bytes of a frame cut by the end of
  // `bytes` are kept, to be completed by the next call.
  FrameViews appendInPlace(std::span<const std::uint8_t> bytes);

  // The bytes still missing from the frame in progress (the rest of its header, or of its payload once
  // the header is in); 0 at a frame boundary.
  std::size_t bytesToFrameEnd() const;

  // Empties the buffer and clears a framing failure; called when a new transport connection is attached
  // and when the connection is cancelled, so that no bytes of two connections are parsed together.
  void reset();

  // True once a broken length field was received and until reset().
  bool framingFailed() const;

  // Received bytes not yet returned as frames.
  std::size_t bufferedByteCount() const;

 private:
  mutable std::mutex lock_;
  FrameAssembler assembler_{FrameCodec::linkTypes};  // guarded by lock_
  bool failed_ = false;                              // guarded by lock_
};

}  // namespace kelmora
