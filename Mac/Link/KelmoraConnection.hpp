#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Network/ConnectionState.hpp"
#include "Platform/Network/NetworkError.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Shared/Link/FrameCodec.hpp"
#include "Shared/Link/FrameParser.hpp"
#include "Shared/Link/MessageType.hpp"

namespace kelmora {

// Why a frame was not sent: the transport's error (ENOTCONN when the connection is not ready), or the
// codec's (a payload of 16 MiB or more, a record that cannot be written).
using LinkSendError = std::variant<NetworkError, FrameCodec::CodecError>;

// One link connection as a channel of frames: it runs a `TlsConnection` on its own serial queue,
// receives in a loop of up to 4 MiB per receive, cuts the bytes into frames and hands each to the
// frame handler, and sends frames built by the codec.
//
// Each receive asks at least for the rest of the frame in progress, so a large frame costs one hop to
// the queue, not one per TLS record; every frame that arrived whole in one receive is handed out as
// a view into the received bytes, without a copy (only a frame cut between two receives is joined).
//
// The object can be attached to a new transport after an earlier one; a generation counter makes
// sure no late callback of an earlier transport is delivered or acted on. All handlers run on
// `queue()`, never while the object's lock is held, so a handler may call send, cancel or attach. While
// the queue is idle they run as its item on the network thread itself, so a handler must not wait for
// other network work (another connection's exporter, say).
//
// A broken length field means the stream lost its framing (what follows is usually the middle of a
// file chunk): the receive loop stops and the failed state with EBADMSG is reported; the owner then
// cancels, as for any failure.
class KelmoraConnection : public std::enable_shared_from_this<KelmoraConnection> {
 public:
  using StateHandler = std::function<void(const ConnectionState&)>;
  using FrameHandler = std::function<void(MessageType, std::vector<std::uint8_t>)>;
  // The payload view lasts for the call only: a handler that keeps bytes copies them.
  using FrameViewHandler = std::function<void(MessageType, std::span<const std::uint8_t>)>;
  // Runs on `queue()` once the transport took the bytes, or at once on the calling thread when the
  // frame could not be sent.
  using SendCompletion = std::function<void(std::optional<LinkSendError>)>;

  // The largest single receive; with one incomplete frame this bounds what a peer makes us hold.
  static constexpr std::size_t maximumReceive = 4 << 20;
  // The most a receive takes when the frame in progress needs less: about one 1 MiB file chunk and the
  // start of the next frame. A buffer that size is still in the processor's cache when the chunk
  // decrypted into it is written to its file; a 4 MiB one is not.
  static constexpr std::size_t readAhead = (1 << 20) + (64 << 10);

  // Transport callbacks hold the object weakly, so it is always owned through a shared_ptr.
  static std::shared_ptr<KelmoraConnection> make();

  // Binds the object to `transport` and starts it on `queue()`; the previous transport, if any, is
  // cancelled without any further report, and the parser starts empty. The handlers replace earlier
  // ones. Any thread.
  void attach(std::shared_ptr<TlsConnection> transport, StateHandler onState, FrameHandler onFrame);
  // The same, with frames handed out as views.
  void attach(std::shared_ptr<TlsConnection> transport, StateHandler onState, FrameViewHandler onFrame);

  void send(MessageType type, std::span<const std::uint8_t> payload, SendCompletion completion = {});
  // Sends the bytes of one complete frame; fails at once with ENOTCONN unless ready. Nothing is
  // queued for later. Any thread.
  void sendEncoded(std::vector<std::uint8_t> frame, SendCompletion completion = {});

  // Invalidates the object and cancels the transport; no handler is called any more (the handlers
  // are dropped, releasing what they hold) until the next attach. Any thread.
  void cancel();

  bool isReady() const;
  std::uint64_t sessionGeneration() const;
  // The transport currently attached (for the TLS exporter and the local address), or nullptr.
  std::shared_ptr<TlsConnection> transport() const;
  const DispatchQueue& queue() const { return queue_; }

  // Destroying the object drops the handlers and releases the transport, which closes it without
  // further callbacks.
  ~KelmoraConnection() = default;

 private:
  KelmoraConnection();
  void onTransportState(std::uint64_t generation, const ConnectionState& state);
  void receiveNext(std::uint64_t generation);
  void onReceive(std::uint64_t generation, std::vector<std::uint8_t> content, bool isComplete,
                 std::optional<NetworkError> error);
  // Returns the handler to report with, clearing `ready_`, if `generation` is still current.
  StateHandler takeStateHandlerForLoopEnd(std::uint64_t generation);

  const DispatchQueue queue_;
  FrameParser parser_;

  mutable std::mutex lock_;  // guards everything below
  std::shared_ptr<TlsConnection> connection_;
  StateHandler onState_;
  FrameViewHandler onFrame_;
  bool didStartReceive_ = false;
  std::uint64_t generation_ = 0;
  bool invalidated_ = false;
  bool ready_ = false;
};

}  // namespace kelmora
