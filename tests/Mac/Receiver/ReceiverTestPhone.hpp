#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Link/KelmoraConnection.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "Shared/Link/MediaTransferPayloads.hpp"

namespace kelmora::test {

// A minimal companion phone for the receiver's tests: a TLS 1.3 client on our own link framing that
// sends what a phone sends and collects what the computer answers. Waits drain the main queue, so the
// receiver under test keeps running while the test waits.
class ReceiverTestPhone {
 public:
  struct Frame {
    MessageType type;
    std::vector<std::uint8_t> payload;
  };

  ReceiverTestPhone(std::string deviceID, std::string deviceName);
  ~ReceiverTestPhone();

  const std::string& deviceID() const { return deviceID_; }

  // Connects to 127.0.0.1:`port` and waits until the TLS session is up.
  bool connect(std::uint16_t port);
  void disconnect();
  // The pairing code this end derives from its side of the TLS session (the one the computer shows).
  std::string pairingCode() const;

  void send(MessageType type, const std::vector<std::uint8_t>& payload);
  template <class T>
  void sendRecord(MessageType type, const T& record) {
    auto frame = FrameCodec::encodeJSON(type, record);
    if (frame) sendFrame(std::move(*frame));
  }

  // hello with the given token (none: a phone that must pair).
  void hello(std::optional<std::string> token);
  void pairRequest(const std::string& pin);
  // The next frame of `type` not yet taken, waiting up to `timeout`.
  std::optional<Frame> waitFor(MessageType type, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  template <class T>
  std::optional<T> waitForRecord(MessageType type,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto frame = waitFor(type, timeout);
    if (!frame) return std::nullopt;
    auto decoded = decodeLinkPayload<T>(frame->payload);
    if (!decoded) return std::nullopt;
    return *decoded;
  }
  // The next frame not yet taken whose type is one of `types`, in the order frames arrived.
  std::optional<Frame> waitForAny(std::initializer_list<MessageType> types,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Whether a frame of `type` arrived, without waiting.
  bool received(MessageType type);
  // How many frames of `type` not yet taken arrived, without waiting (nor running the main queue).
  std::size_t receivedCount(MessageType type);

  // Hello, pair with the right code; returns the token.
  std::optional<std::string> pair();
  // Sends one file as header, chunks of `chunkSize` and completion.
  void sendFile(const MediaHeaderPayload& header, const std::vector<std::uint8_t>& bytes,
                std::size_t chunkSize = 256 * 1024);
  // Waits until every send handed to the transport went out (so a test can compare what arrived).
  bool waitUntilSent(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  bool isConnected() const;

 private:
  std::optional<Frame> take(MessageType type);
  std::optional<Frame> takeAny(std::initializer_list<MessageType> types);
  void sendFrame(std::vector<std::uint8_t> frame);

  std::string deviceID_;
  std::string deviceName_;
  std::shared_ptr<KelmoraConnection> connection_ = KelmoraConnection::make();
  std::shared_ptr<TlsConnection> transport_;
  struct Inbox;
  std::shared_ptr<Inbox> inbox_;
};

}  // namespace kelmora::test
