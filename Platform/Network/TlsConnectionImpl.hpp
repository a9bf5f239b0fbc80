#pragma once

// Internal to Platform/Network: the state behind a `TlsConnection`, shared with `TlsListener`, which
// makes connections from accepted sockets.

#include <asio/ip/tcp.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <deque>
#include <mutex>

#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsParametersImpl.hpp"

namespace kelmora {

struct TlsConnection::Impl : std::enable_shared_from_this<TlsConnection::Impl> {
  using Strand = asio::strand<asio::io_context::executor_type>;
  using Stream = asio::ssl::stream<asio::ip::tcp::socket>;

  // A client connection to `target`.
  Impl(std::shared_ptr<TlsParameters::Impl> parameters, NetworkEndpoint target);
  // A server connection over an accepted socket.
  Impl(std::shared_ptr<TlsParameters::Impl> parameters, asio::ip::tcp::socket socket);

  void setStateHandler(StateHandler handler);
  void start(CallbackExecutor executor);
  void restart();
  void receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion);
  void send(std::vector<std::uint8_t> bytes, SendCompletion completion);
  void cancel(bool reportCancelled);

  // Strand only.
  void connect();
  void handshake();
  void becomeReady();
  void fail(ConnectionState state);
  void pumpReceives();
  void readMore();
  void writeNext();
  void closeSocket();
  void report(ConnectionState state);
  void deliver(std::function<void()> work);

  std::shared_ptr<TlsParameters::Impl> parameters;
  Strand strand;
  Stream stream;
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

  // Strand only.
  struct PendingReceive {
    std::size_t minimum;
    std::size_t maximum;
    ReceiveCompletion completion;
  };
  struct PendingSend {
    std::vector<std::uint8_t> bytes;
    SendCompletion completion;
  };
  ConnectionState::Kind phase = ConnectionState::Kind::setup;
  std::vector<std::uint8_t> inbox;
  std::size_t inboxHead = 0;
  std::vector<std::uint8_t> readChunk;
  std::deque<PendingReceive> receives;
  std::deque<PendingSend> sends;
  std::optional<PendingSend> inFlight;
  bool reading = false;
  bool atEnd = false;
  std::optional<NetworkError> streamError;
  bool closed = false;
};

NetworkEndpoint endpointFrom(const asio::ip::tcp::endpoint& endpoint);

}  // namespace kelmora
