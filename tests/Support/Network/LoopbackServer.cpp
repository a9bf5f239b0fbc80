/*
 * Gives tests both ends of a real TLS conversation on one machine, with waits that run the
 * caller's queue. The listener's callbacks are posted to the server's `TestQueue`, so a connection
 * reaches `accepted_` only while the test drives that queue, as `accept` does. A connection comes
 * back unstarted, so the caller has to start it before using the helpers below. `receiveBytes` and
 * `waitForState` run the queue they are given, while `sendInPieces` returns at once and leaves its
 * completions to a later run.
 */
#include "tests/Support/Network/LoopbackServer.hpp"

#include <algorithm>
#include <stdexcept>

#include "tests/Support/Network/TestIdentity.hpp"

namespace kelmora::testing {

std::unique_ptr<LoopbackServer> LoopbackServer::make(const std::string& host, TlsOptions options) {
  std::unique_ptr<LoopbackServer> server(new LoopbackServer);
  server->host_ = host;
  server->identity_ = makeSelfSignedP256("Loopback Server");
  // Replaces any identity the caller put in `options`, so `identity()` is the one clients are
  // shown.
  options.identity = server->identity_;
  auto parameters = TlsParameters::server(std::move(options));
  if (!parameters) {
    throw std::runtime_error(parameters.error().description());
  }
  // Port 0 lets the system pick a free port, which `port()` reads back from the listener.
  auto listener = TlsListener::make(*parameters, {host, 0});
  if (!listener) {
    return nullptr;
  }
  server->listener_ = *listener;
  // The raw pointer stays valid when the `unique_ptr` is returned, since moving it does not move
  // the server. Capturing an owner here would make the server and its listener keep each other
  // alive.
  server->listener_->setNewConnectionHandler([raw = server.get()](std::shared_ptr<TlsConnection> connection) {
    raw->accepted_.push_back(std::move(connection));
  });
  server->listener_->start(server->queue_.executor());
  return server;
}

std::shared_ptr<TlsConnection> LoopbackServer::accept(std::chrono::milliseconds timeout) {
  if (!queue_.runUntil([this] { return !accepted_.empty(); }, timeout)) {
    return nullptr;
  }
  // Connections are handed out oldest first, and one that arrived during an earlier wait is
  // returned without waiting.
  auto connection = accepted_.front();
  accepted_.erase(accepted_.begin());
  return connection;
}

TlsParameters acceptingClientParameters(std::vector<std::uint8_t>* seenLeaf) {
  TlsOptions options;
  // The leaf is copied because the span does not own its bytes; a later handshake overwrites the
  // earlier leaf.
  options.verifyPeer = [seenLeaf](std::span<const std::uint8_t> leaf) {
    if (seenLeaf != nullptr) {
      seenLeaf->assign(leaf.begin(), leaf.end());
    }
    return true;
  };
  auto parameters = TlsParameters::client(std::move(options));
  if (!parameters) {
    throw std::runtime_error(parameters.error().description());
  }
  return *parameters;
}

std::vector<std::uint8_t> receiveBytes(TlsConnection& connection, TestQueue& queue, std::size_t count,
                                       std::size_t minimum, std::size_t maximum) {
  std::vector<std::uint8_t> received;
  bool stopped = false;
  while (received.size() < count && !stopped) {
    bool done = false;
    // Both bounds shrink to what is left, so no receive asks for more than `count` in total. With
    // count 10, minimum 4 and maximum 8, a first receive of 8 bytes leaves 2, and the next asks
    // for exactly 2.
    const std::size_t left = count - received.size();
    connection.receive(
        std::min(minimum, left), std::min(maximum, left),
        [&](std::vector<std::uint8_t> content, bool isComplete, std::optional<NetworkError> error) {
          received.insert(received.end(), content.begin(), content.end());
          stopped = isComplete || error.has_value();
          done = true;
        });
    if (!queue.runUntil([&] { return done; })) {
      break;
    }
  }
  return received;
}

// Ten bytes in pieces of 4 go out as 4, 4 and 2. `piece` must be above zero, or the offset would
// never advance.
void sendInPieces(TlsConnection& connection, const std::vector<std::uint8_t>& bytes, std::size_t piece,
                  SendTally& tally) {
  for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), offset + piece));
    ++tally.outstanding;
    connection.send(std::vector<std::uint8_t>(begin, end), [&tally](std::optional<NetworkError> error) {
      // A failure sticks: later successful pieces do not clear it.
      tally.failed = tally.failed || error.has_value();
      --tally.outstanding;
    });
  }
}

bool waitForState(TlsConnection& connection, TestQueue& queue, ConnectionState::Kind kind) {
  return queue.runUntil([&] { return connection.state().kind == kind; });
}

}  // namespace kelmora::testing
