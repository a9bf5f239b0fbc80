/*
 * Carries framed messages over a replaceable TLS transport and reports its state to one owner.
 * Attaching installs the handlers and starts the transport; its first ready state starts a receive
 * loop in which each completion parses its bytes, hands out the frames and requests the next read.
 * Each attachment has a generation number, and callbacks that carry an older one are dropped. The
 * lock guards the handlers, transport and flags, and is released before handlers or the transport
 * are called, so these may call back in.
 */
#include "Mac/Link/KelmoraConnection.hpp"

#include <algorithm>
#include <cerrno>

namespace kelmora {

namespace {

constexpr const char* queueLabel = "app.kelmora.connection";

// Call with the lock held. If a callback was made under generation 4 and a new attach has moved
// the counter to 5, the callback is stale.
bool isStale(bool invalidated, std::uint64_t current, std::uint64_t generation) {
  return invalidated || current != generation;
}

}  // namespace

std::shared_ptr<KelmoraConnection> KelmoraConnection::make() {
  // Shared ownership must exist before attach runs, because the callbacks there are built from
  // `weak_from_this()`.
  return std::shared_ptr<KelmoraConnection>(new KelmoraConnection);
}

KelmoraConnection::KelmoraConnection() : queue_(DispatchQueue::serial(queueLabel)) {}

void KelmoraConnection::attach(std::shared_ptr<TlsConnection> transport, StateHandler onState,
                               FrameHandler onFrame) {
  // Stays empty when `onFrame` is empty. Wrapping an empty handler would give a non-empty one that
  // passes the check in onReceive and then throws when called.
  FrameViewHandler copying;
  if (onFrame) {
    // The payload view is valid only during the call, so this overload gives the handler a copy it
    // may keep.
    copying = [onFrame = std::move(onFrame)](MessageType type, std::span<const std::uint8_t> payload) {
      onFrame(type, std::vector<std::uint8_t>(payload.begin(), payload.end()));
    };
  }
  attach(std::move(transport), std::move(onState), std::move(copying));
}

void KelmoraConnection::attach(std::shared_ptr<TlsConnection> transport, StateHandler onState,
                               FrameViewHandler onFrame) {
  std::shared_ptr<TlsConnection> previous;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(lock_);
    previous = std::exchange(connection_, transport);
    onState_ = std::move(onState);
    onFrame_ = std::move(onFrame);
    didStartReceive_ = false;
    invalidated_ = false;
    ready_ = false;
    // From here on, callbacks of the previous transport fail the stale check, even those already
    // under way to this object.
    generation = ++generation_;
  }
  // Bytes of a half-received frame from the old transport would otherwise be read as the start of
  // the new stream.
  parser_.reset();
  if (previous) {
    previous->setStateHandler(nullptr);
    previous->cancel();
  }
  // Attaching null just detaches: the old transport is cancelled, and sends fail with ENOTCONN
  // until a later attach becomes ready.
  if (!transport) {
    return;
  }
  // Whole frames from the transport: a chunk is then written from where it was decrypted, never
  // collected from the pieces of two reads first.
  transport->setMessageLength(4, [](std::span<const std::uint8_t> prefix) -> std::optional<std::size_t> {
    // The prefix is big-endian and does not count itself: bytes 00 00 01 02 give 258, so the whole
    // message is 262 bytes.
    const std::uint32_t length = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                                 (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
    if (length == 0 || length > FrameCodec::maxFrameSize) return std::nullopt;  // the parser fails it
    return std::size_t{4} + length;
  });
  std::weak_ptr<KelmoraConnection> weak = weak_from_this();
  // Set before start so that no early state is missed. The weak reference keeps the transport from
  // holding its owner alive.
  transport->setStateHandler([weak, generation](const ConnectionState& state) {
    if (auto self = weak.lock()) {
      self->onTransportState(generation, state);
    }
  });
  // A frame is handled on the network thread that decrypted it, while its bytes are in that core's
  // cache, whenever the queue has nothing else to run: a chunk goes to its file as a plain reader's would.
  transport->start(callbacksHereOrOn(queue_));
}

void KelmoraConnection::onTransportState(std::uint64_t generation, const ConnectionState& state) {
  const bool isReadyState = state.kind == ConnectionState::Kind::ready;
  StateHandler handler;
  bool startLoop = false;
  {
    std::lock_guard lock(lock_);
    if (isStale(invalidated_, generation_, generation)) {
      return;
    }
    // Any state other than ready clears the flag, so sends are refused as soon as the transport
    // leaves ready.
    ready_ = isReadyState;
    handler = onState_;
    // Ready may be reported more than once; a second loop would have two receives feeding one
    // parser.
    if (isReadyState && !didStartReceive_) {
      didStartReceive_ = true;
      startLoop = true;
    }
  }
  // The first receive is requested before the owner hears of the ready state.
  if (startLoop) {
    receiveNext(generation);
  }
  if (handler) {
    handler(state);
  }
}

void KelmoraConnection::receiveNext(std::uint64_t generation) {
  std::shared_ptr<TlsConnection> connection;
  {
    std::lock_guard lock(lock_);
    if (isStale(invalidated_, generation_, generation)) {
      return;
    }
    connection = connection_;
  }
  if (!connection) {
    return;
  }
  // At least the rest of the frame in progress: nothing can be handed out before it is in.
  const std::size_t minimum = std::clamp<std::size_t>(parser_.bytesToFrameEnd(), 1, maximumReceive);
  std::weak_ptr<KelmoraConnection> weak = weak_from_this();
  // With 700 bytes of a frame outstanding the minimum is 700, capped at `maximumReceive`; when the
  // parser reports 0 it is 1, so a receive never asks for nothing.
  connection->receive(minimum, std::max(minimum, readAhead),
                      [weak, generation](std::vector<std::uint8_t> content, bool isComplete,
                                         std::optional<NetworkError> error) {
                        if (auto self = weak.lock()) {
                          self->onReceive(generation, std::move(content), isComplete, std::move(error));
                        }
                      });
}

// Ends the loop's ready period and returns a copy of the state handler, or null if the attachment
// was replaced or cancelled meanwhile. The caller invokes it after the lock is released.
KelmoraConnection::StateHandler KelmoraConnection::takeStateHandlerForLoopEnd(std::uint64_t generation) {
  std::lock_guard lock(lock_);
  if (isStale(invalidated_, generation_, generation)) {
    return nullptr;
  }
  ready_ = false;
  return onState_;
}

void KelmoraConnection::onReceive(std::uint64_t generation, std::vector<std::uint8_t> content,
                                  bool isComplete, std::optional<NetworkError> error) {
  FrameViewHandler onFrame;
  std::shared_ptr<TlsConnection> connection;
  {
    std::lock_guard lock(lock_);
    if (isStale(invalidated_, generation_, generation)) {
      return;  // a late completion of an earlier attachment: its bytes are dropped too
    }
    onFrame = onFrame_;
    connection = connection_;
  }
  // Content is handled before `error` and `isComplete`, so frames that arrive together with the
  // end of the stream are still delivered.
  if (!content.empty()) {
    const auto views = parser_.appendInPlace(content);
    for (const auto& frame : views.frames) {
      if (onFrame) {
        onFrame(frame.type, frame.payload);
      }
    }
    // Every view is gone: the transport reads into this memory again.
    if (connection) {
      connection->recycle(std::move(content));
    }
    // Frames parsed ahead of the bad one have already been handed out. The stream has lost its
    // frame boundaries, so the loop stops here.
    if (parser_.framingFailed()) {
      if (auto handler = takeStateHandlerForLoopEnd(generation)) {
        handler(ConnectionState::failed(NetworkError::posix(EBADMSG)));
      }
      return;
    }
  }
  if (error) {
    if (auto handler = takeStateHandlerForLoopEnd(generation)) {
      handler(ConnectionState::failed(*error));
    }
    return;
  }
  // An orderly end by the peer is reported as cancelled, not as failed.
  if (isComplete) {
    if (auto handler = takeStateHandlerForLoopEnd(generation)) {
      handler(ConnectionState::of(ConnectionState::Kind::cancelled));
    }
    return;
  }
  // Requested only after this content is fully parsed, which keeps one receive outstanding and the
  // bytes in order.
  receiveNext(generation);
}

void KelmoraConnection::send(MessageType type, std::span<const std::uint8_t> payload,
                             SendCompletion completion) {
  auto frame = FrameCodec::encode(type, payload);
  // An encoding failure is reported through `completion` before send returns, without touching the
  // connection.
  if (!frame) {
    if (completion) {
      completion(frame.error());
    }
    return;
  }
  sendEncoded(std::move(*frame), std::move(completion));
}

void KelmoraConnection::sendEncoded(std::vector<std::uint8_t> frame, SendCompletion completion) {
  std::shared_ptr<TlsConnection> connection;
  {
    std::lock_guard lock(lock_);
    // Having a transport is not enough: between attach and the ready state a send is refused with
    // ENOTCONN.
    if (ready_ && !invalidated_) {
      connection = connection_;
    }
  }
  if (!connection) {
    if (completion) {
      completion(NetworkError::posix(ENOTCONN));
    }
    return;
  }
  connection->send(std::move(frame), [completion = std::move(completion)](std::optional<NetworkError> error) {
    if (!completion) {
      return;
    }
    if (error) {
      completion(*error);
    } else {
      completion(std::nullopt);
    }
  });
}

void KelmoraConnection::cancel() {
  std::shared_ptr<TlsConnection> connection;
  StateHandler droppedState;
  FrameViewHandler droppedFrame;
  {
    std::lock_guard lock(lock_);
    invalidated_ = true;
    ready_ = false;
    // Receives still in flight carry the old number and stay stale even after a later attach
    // clears `invalidated_`.
    ++generation_;
    connection = std::exchange(connection_, nullptr);
    droppedState = std::exchange(onState_, nullptr);
    droppedFrame = std::exchange(onFrame_, nullptr);
    didStartReceive_ = false;
  }
  if (connection) {
    // Cleared first, so the owner gets no state callback for a cancel it asked for itself.
    connection->setStateHandler(nullptr);
    connection->cancel();
  }
  parser_.reset();
  // The handlers (and what they capture) are released here, outside the lock.
}

bool KelmoraConnection::isReady() const {
  std::lock_guard lock(lock_);
  return ready_ && !invalidated_;
}

// Moves on with each attach and each cancel, so attach, cancel, attach raises it by three.
std::uint64_t KelmoraConnection::sessionGeneration() const {
  std::lock_guard lock(lock_);
  return generation_;
}

std::shared_ptr<TlsConnection> KelmoraConnection::transport() const {
  std::lock_guard lock(lock_);
  return connection_;
}

}  // namespace kelmora
