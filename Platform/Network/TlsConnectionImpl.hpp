#pragma once

// Internal to Platform/Network: the state behind a `TlsConnection`, shared with `TlsListener`, which
// makes connections from accepted sockets.
//
// OpenSSL reads and writes the non-blocking socket itself (a socket BIO, no memory BIO pair in between):
// a read decrypts straight into the inbox, and one wake-up of the socket drains every record that
// arrived, so a busy connection costs one strand handler per socket wake-up rather than one per record.
// The BIO reads the socket through a buffer of the connection's own, many records per recv.

#include <openssl/ssl.h>

#include <array>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <deque>
#include <mutex>

#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsParametersImpl.hpp"

namespace kelmora {

struct TlsConnection::Impl : std::enable_shared_from_this<TlsConnection::Impl> {
  using Strand = asio::strand<asio::io_context::executor_type>;

  // A client connection to `target`, on the layer's shared threads or on a thread of its own.
  Impl(std::shared_ptr<TlsParameters::Impl> parameters, NetworkEndpoint target, IoThread thread);
  // A server connection over an accepted socket.
  Impl(std::shared_ptr<TlsParameters::Impl> parameters, asio::ip::tcp::socket socket);
  ~Impl();

  void setStateHandler(StateHandler handler);
  void setMessageLength(std::size_t prefixBytes, MessageLength length);
  void start(CallbackExecutor executor);
  void restart();
  void receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion);
  void send(std::vector<std::uint8_t> bytes, SendCompletion completion);
  void send(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner,
            SendCompletion completion);
  void cancel(bool reportCancelled);
  void recycle(std::vector<std::uint8_t> buffer);
  std::vector<std::uint8_t> sendBuffer(std::size_t size);
  void keepSent(std::vector<std::uint8_t> bytes);
  // A buffer for the inbox with room for `capacity` bytes and at least `filled` of them in it: a spare
  // one when there is one.
  std::vector<std::uint8_t> takeBuffer(std::size_t capacity, std::size_t filled);

  // The socket's read side under OpenSSL: bytes received and not yet taken lie in [head, fill).
  // Strand only (OpenSSL calls on the strand read it).
  struct SocketInput {
    int descriptor = -1;
    std::vector<std::uint8_t> buffer;
    std::size_t head = 0;
    std::size_t fill = 0;
  };

  // What an OpenSSL call needs from the socket before it can go on.
  enum class Wait { nothing, readable, writable };

  // Strand only.
  void connect();
  void beginTls();
  // Moves the handshake, the sends and the reads on as far as the socket allows, delivers what
  // receives can take, then waits for the socket where a step needs it.
  void drive();
  void stepHandshake();
  void becomeReady();
  void writeAvailable();
  // True when it stopped at the end of a message for a waiting receive; false once the socket, the
  // read-ahead or the stream stops it.
  bool readAvailable();
  // Takes `count` bytes just read into the inbox at `data` into the message boundaries; true when they
  // ended a message.
  bool noteRead(const std::uint8_t* data, std::size_t count);
  // How much the next read may take without passing the end of the message in progress.
  std::size_t toMessageEnd() const;
  // Of the bytes held, those that may go out now: whole messages only while boundaries are known.
  std::size_t deliverable() const;
  // True when reading on would cut the next message where the whole ones before it go out.
  bool nextMessageWaits() const;
  void pumpReceives();
  void awaitSocket();
  void fail(ConnectionState state);
  void closeSocket();
  void report(ConnectionState state);
  void deliver(std::function<void()> work);
  // The bytes the inbox may hold before reading stops until a receive takes some.
  std::size_t readLimit() const;

  std::shared_ptr<TlsParameters::Impl> parameters;
  std::shared_ptr<asio::io_context> ownThread;  // the lease of a thread of its own; outlives the strand
  Strand strand;
  asio::ip::tcp::socket socket;
  SocketInput socketInput;  // outlives `ssl`, whose BIO points at it (freed in the destructor's body)
  SSL* ssl = nullptr;       // made once TCP is connected; used on the strand only
  asio::steady_timer deadline;
  asio::ip::tcp::resolver resolver;
  const bool isServer;
  const NetworkEndpoint target;

  mutable std::mutex mutex;  // guards the fields up to the strand-only block
  StateHandler stateHandler;
  CallbackExecutor executor;
  ConnectionState state;
  bool started = false;
  bool cancelled = false;
  std::optional<std::vector<std::uint8_t>> peerCertificate;
  std::uint16_t protocolVersion = 0;
  std::optional<NetworkEndpoint> localEndpoint;
  std::optional<NetworkEndpoint> remoteEndpoint;
  std::vector<std::vector<std::uint8_t>> spareBuffers;  // given back by the owner for later reads
  // The memory of completed sends, kept only once the owner asked for a send buffer.
  std::vector<std::vector<std::uint8_t>> spareSendBuffers;
  bool reusesSendBuffers = false;

  // Strand only.
  struct PendingReceive {
    std::size_t minimum;
    std::size_t maximum;
    ReceiveCompletion completion;
  };
  struct PendingSend {
    std::vector<std::uint8_t> bytes;
    SendCompletion completion;
    // A send of bytes the owner keeps: `borrowed` lies in the memory `owner` holds, and `bytes` is empty.
    std::span<const std::uint8_t> borrowed;
    std::shared_ptr<const void> owner;

    std::span<const std::uint8_t> content() const {
      return owner ? borrowed : std::span<const std::uint8_t>(bytes);
    }
  };
  // Any thread: the send joins the others on the strand.
  void queueSend(PendingSend pending);
  ConnectionState::Kind phase = ConnectionState::Kind::setup;
  // Received bytes lie in [inboxHead, inboxFill); the rest of the vector is room for the next reads.
  std::vector<std::uint8_t> inbox;
  std::size_t inboxHead = 0;
  std::size_t inboxFill = 0;
  std::size_t readAheadHint;  // the largest receive asked for lately
  // The owner's message boundaries, while it names them: the message in progress has `prefixFill` of
  // its `messagePrefix` first bytes in `prefix`; once they are all in, `messageSize` is its size and
  // `messageLeft` what is still to be read of it. Whole messages in the inbox end at `wholeEnd`.
  MessageLength messageLength;
  std::size_t messagePrefix = 0;
  std::array<std::uint8_t, 16> prefix{};
  std::size_t prefixFill = 0;
  std::size_t messageSize = 0;
  std::size_t messageLeft = 0;
  std::size_t wholeEnd = 0;
  std::deque<PendingReceive> receives;
  std::deque<PendingSend> sends;
  std::optional<PendingSend> inFlight;
  std::size_t inFlightOffset = 0;
  Wait handshakeWaits = Wait::nothing;
  Wait readWaits = Wait::nothing;
  Wait writeWaits = Wait::nothing;
  bool awaitingReadable = false;
  bool awaitingWritable = false;
  bool atEnd = false;
  std::optional<NetworkError> streamError;
  bool closed = false;
};

NetworkEndpoint endpointFrom(const asio::ip::tcp::endpoint& endpoint);

}  // namespace kelmora
