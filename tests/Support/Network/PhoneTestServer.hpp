#pragma once

// Header-only: it needs the scripted phone, which only some test programs link.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Network/TlsConnection.hpp"
#include "Shared/Link/FrameParser.hpp"
#include "Shared/Link/LinkJson.hpp"
#include "tests/Support/Network/LoopbackServer.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora::testing {

// The computer's end for tests of the scripted phone: one accepted TLS connection on loopback whose
// frames the test reads in order, or answers frame by frame. Everything runs on the server's queue,
// which only runs while the test drives it (`read`, `send`, or a phone waiting through `waitHook`).
class PhoneTestServer {
 public:
  using Frame = FrameParser::Frame;
  using Bytes = std::vector<std::uint8_t>;

  PhoneTestServer() : server_(LoopbackServer::make()) {}

  // Connects a scripted phone and waits until both ends are ready.
  std::shared_ptr<ScriptedPhone> connectPhone(ScriptedPhone::Options options = {}) {
    auto phone = ScriptedPhone::connect(server_->endpoint(), std::move(options));
    connection_ = server_->accept();
    EXPECT_NE(connection_, nullptr);
    connection_->start(server_->queue().executor());
    EXPECT_TRUE(waitForState(*connection_, server_->queue(), ConnectionState::Kind::ready));
    EXPECT_TRUE(phone->waitUntilReady());
    return phone;
  }

  // Accepts the connection of a phone started elsewhere (the command-line tool) and answers it.
  bool acceptPhone(std::function<void(const Frame&)> answer) {
    connection_ = server_->accept(std::chrono::seconds(10));
    if (!connection_) return false;
    connection_->start(server_->queue().executor());
    respond(std::move(answer));
    return true;
  }

  // The next `count` frames the phone sent; fewer when the stream ends or nothing comes in time.
  std::vector<Frame> read(std::size_t count) {
    while (frames_.size() < count) {
      bool done = false;
      bool ended = false;
      connection_->receive(1, 1 << 20,
                           [&](Bytes content, bool isComplete, std::optional<NetworkError> error) {
                             for (auto& frame : parser_.append(content)) frames_.push_back(std::move(frame));
                             ended = isComplete || error.has_value();
                             done = true;
                           });
      if (!server_->queue().runUntil([&] { return done; }) || ended) break;
    }
    const auto n = std::min(count, frames_.size());
    std::vector<Frame> out(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(n));
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
  }

  // Sends and waits for the completion.
  void send(Bytes bytes) {
    bool sent = false;
    connection_->send(std::move(bytes), [&](std::optional<NetworkError>) { sent = true; });
    EXPECT_TRUE(server_->queue().runUntil([&] { return sent; }));
  }
  template <class T>
  void push(MessageType type, const T& record) {
    send(frame(type, record));
  }
  // Sends without waiting (from an answer, or while a phone's wait drives the queue).
  void sendNow(Bytes bytes) {
    connection_->send(std::move(bytes), [](std::optional<NetworkError>) {});
  }
  template <class T>
  void pushNow(MessageType type, const T& record) {
    sendNow(frame(type, record));
  }
  template <class T>
  static Bytes frame(MessageType type, const T& record) {
    return FrameCodec::encodeJSON(type, record).value();
  }

  // Answers every frame the phone sends with `answer`, from a receive loop on the server's queue.
  void respond(std::function<void(const Frame&)> answer) {
    answer_ = std::move(answer);
    receiveLoop();
  }
  // For ScriptedPhone::Options::wait: waiting keeps the server answering. The phone's frames arrive on
  // its own thread, which does not wake the server's queue, so look again every few milliseconds.
  auto waitHook() {
    return [this](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
      const auto deadline = std::chrono::steady_clock::now() + timeout;
      while (!server_->queue().runUntil(condition, std::chrono::milliseconds(2))) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
      }
      return true;
    };
  }

  TlsConnection& connection() { return *connection_; }
  const TlsIdentity& identity() const { return server_->identity(); }
  NetworkEndpoint endpoint() const { return server_->endpoint(); }
  TestQueue& queue() { return server_->queue(); }

 private:
  void receiveLoop() {
    connection_->receive(1, 1 << 20,
                         [this](Bytes content, bool isComplete, std::optional<NetworkError> error) {
                           for (auto& frame : parser_.append(content)) answer_(frame);
                           if (!isComplete && !error) receiveLoop();
                         });
  }

  std::unique_ptr<LoopbackServer> server_;
  std::function<void(const Frame&)> answer_;
  std::shared_ptr<TlsConnection> connection_;
  FrameParser parser_;
  std::vector<Frame> frames_;
};

}  // namespace kelmora::testing
