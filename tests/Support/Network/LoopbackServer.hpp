#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsListener.hpp"
#include "tests/Support/Network/TestQueue.hpp"

namespace kelmora::testing {

// Our TLS listener on a loopback address and an ephemeral port, with a fresh self-signed identity.
// Accepted connections are collected on `queue()` and handed out not yet started.
class LoopbackServer {
 public:
  // Nullptr when the address cannot be bound (no IPv6 loopback on this machine, say).
  static std::unique_ptr<LoopbackServer> make(const std::string& host = "127.0.0.1", TlsOptions options = {});

  std::uint16_t port() const { return listener_->port(); }
  NetworkEndpoint endpoint() const { return {host_, port()}; }
  const TlsIdentity& identity() const { return identity_; }
  TlsListener& listener() { return *listener_; }
  TestQueue& queue() { return queue_; }

  // Drains `queue()` until a connection arrives; nullptr after `timeout`.
  std::shared_ptr<TlsConnection> accept(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

 private:
  LoopbackServer() = default;
  std::string host_;
  TlsIdentity identity_;
  TestQueue queue_;
  std::shared_ptr<TlsListener> listener_;
  std::vector<std::shared_ptr<TlsConnection>> accepted_;
};

// Client parameters that accept any server certificate and store the leaf they saw in `seenLeaf`
// (when given; it must outlive the connections).
TlsParameters acceptingClientParameters(std::vector<std::uint8_t>* seenLeaf = nullptr);

// Receives until `count` bytes arrived, each receive asking for between `minimum` and `maximum`
// bytes, running `queue` meanwhile. Returns fewer bytes when the stream ended, failed or timed out.
std::vector<std::uint8_t> receiveBytes(TlsConnection& connection, TestQueue& queue, std::size_t count,
                                       std::size_t minimum, std::size_t maximum);

// Counts the completions of sends made by `sendInPieces`.
struct SendTally {
  std::size_t outstanding = 0;
  bool failed = false;
  bool done() const { return outstanding == 0; }
};

// Queues `bytes` for sending in pieces of `piece` bytes, without waiting; `tally` (which must outlive
// the completions) counts them as they arrive on the connection's queue.
void sendInPieces(TlsConnection& connection, const std::vector<std::uint8_t>& bytes, std::size_t piece,
                  SendTally& tally);

// Runs `queue` until `connection` is in `kind`; returns whether it got there in time.
bool waitForState(TlsConnection& connection, TestQueue& queue, ConnectionState::Kind kind);

}  // namespace kelmora::testing
