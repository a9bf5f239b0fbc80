#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Platform/Network/CallbackExecutor.hpp"
#include "Platform/Network/ConnectionState.hpp"
#include "Platform/Network/NetworkEndpoint.hpp"
#include "Platform/Network/NetworkError.hpp"
#include "Platform/Network/TlsParameters.hpp"

namespace kelmora {

// One TLS 1.3 byte stream over TCP, either dialled (`makeClient`) or handed out by a `TlsListener`.
//
// Every callback (state updates, receive and send completions) runs through the executor given to
// `start`, in the order the events happen. No callback runs before `start`.
//
// Cancel: after `cancel` (from any thread) the only callback still delivered is the final `cancelled`
// state, and only while a state handler is installed; receive and send completions that had not run
// yet are dropped, even when already handed to the executor. Releasing the last reference cancels the
// connection without any further callback.
class TlsConnection {
 public:
  using StateHandler = std::function<void(const ConnectionState&)>;
  // `content` holds between the requested minimum and maximum bytes, fewer only together with the end
  // of the stream (`isComplete`) or an error. After the end of the stream every later receive
  // completes at once with empty content and `isComplete` set.
  using ReceiveCompletion = std::function<void(std::vector<std::uint8_t> content, bool isComplete,
                                               std::optional<NetworkError> error)>;
  // The whole size of a message of the owner's (its prefix included), told from its first bytes; nothing
  // when the stream has no boundaries the owner can name any more.
  using MessageLength = std::function<std::optional<std::size_t>(std::span<const std::uint8_t> prefix)>;
  // Called once the bytes were handed to the kernel, or with the error that prevented it.
  using SendCompletion = std::function<void(std::optional<NetworkError> error)>;

  // Where a client's I/O runs: on the layer's threads (one per processor, shared by every connection),
  // or on a thread no other connection uses while this one lives, for a stand-in of a device of its own
  // such as a scripted phone: sockets written from one thread make the kernel zero a fresh page for
  // nearly every 32 KiB they send, which a separate device never pays.
  enum class IoThread { shared, own };

  // A client connection to `endpoint`; nothing happens before `start`.
  static std::shared_ptr<TlsConnection> makeClient(NetworkEndpoint endpoint, TlsParameters parameters,
                                                   IoThread thread = IoThread::shared);

  ~TlsConnection();
  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;

  // Installs (or, with an empty function, removes) the state handler. A removed handler is never
  // called again, not even for updates already handed to the executor. Any thread.
  void setStateHandler(StateHandler handler);

  // Connects (client) or shakes hands (accepted connection); reports `preparing`, then `ready` or
  // `waiting`/`failed`. Only the first call has an effect.
  void start(CallbackExecutor executor);

  // Where the owner's messages end: `length` is told the first `prefixBytes` (at most 16) of each
  // message. Reads then stop at the end of a message, and a receive hands out whole messages only (as
  // many as lie in the inbox), so that the owner can use each message where it lies instead of
  // collecting its pieces. A message that could never lie whole in the read-ahead, the rest of the
  // stream at its end or error, and everything after `length` answered nothing go out as they come.
  // Before `start`; a later call has no effect.
  void setMessageLength(std::size_t prefixBytes, MessageLength length);

  // Retries a client connection that is `waiting`; no effect in any other state.
  void restart();

  // Requests between `minimumBytes` (at least 1) and `maximumBytes` bytes. Receives complete in the
  // order they were requested; a receive requested before `ready` waits for it. Any thread.
  void receive(std::size_t minimumBytes, std::size_t maximumBytes, ReceiveCompletion completion);

  // Gives back the content of a completed receive once its bytes are no longer needed: later reads
  // reuse its memory instead of allocating (and faulting in) a new buffer. Optional. Any thread.
  void recycle(std::vector<std::uint8_t> buffer);

  // A buffer of `size` bytes (contents unspecified) to fill and send: the memory of a completed send
  // when one is large enough. A sender of many large frames then neither allocates nor faults in new
  // pages for each; from the first call on, this connection keeps the memory of two sends. Any thread.
  std::vector<std::uint8_t> sendBuffer(std::size_t size);

  // Queues `bytes` for sending after the bytes of earlier sends. A send before `ready` waits for it;
  // on a failed connection it completes with the failure. Any thread.
  void send(std::vector<std::uint8_t> bytes, SendCompletion completion);

  // As `send`, but the bytes are read where they lie rather than handed over: `owner` keeps their memory
  // alive, and its bytes unchanged, until the completion has run or the connection dropped the send (on
  // cancel or release). A sender of large blocks it holds anyway then copies none of them. Any thread.
  void send(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner,
            SendCompletion completion);

  // Closes the connection; see the class comment for what is still delivered. Any thread.
  void cancel();

  ConnectionState state() const;

  // The DER bytes of the peer's leaf certificate, once the handshake has seen one.
  std::optional<std::vector<std::uint8_t>> peerCertificate() const;

  // The negotiated TLS protocol version (0x0304 for TLS 1.3), once ready; 0 before.
  std::uint16_t tlsProtocolVersion() const;

  // Keying material from the TLS exporter of this connection (with the context, as RFC 8446 7.5
  // defines it). Fails with ENOTCONN unless the connection is ready. Any thread except from inside a
  // `PeerVerifier`.
  std::expected<std::vector<std::uint8_t>, NetworkError> exportKeyingMaterial(
      std::string_view label, std::span<const std::uint8_t> context, std::size_t length) const;

  // The local and remote address of the TCP connection, once connected.
  std::optional<NetworkEndpoint> localEndpoint() const;
  std::optional<NetworkEndpoint> remoteEndpoint() const;

  struct Impl;
  explicit TlsConnection(std::shared_ptr<Impl> impl);

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace kelmora
