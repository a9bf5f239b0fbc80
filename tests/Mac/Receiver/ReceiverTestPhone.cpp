/*
 * Plays the phone's side of a link: it opens a TLS connection to a port on this machine, sends
 * frames and gathers the replies in an inbox. The connection's callbacks fill the inbox under its
 * mutex, and the wait methods search it by message type and remove what they return, so a frame is
 * handed out once. connect() has to come before the pairing code is read, since it creates the
 * transport. pair() runs the whole exchange from hello to token.
 */
#include "tests/Mac/Receiver/ReceiverTestPhone.hpp"

#include <algorithm>
#include <atomic>
#include <deque>

#include "Mac/Security/KelmoraTLSParameters.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/Link/LinkControlPayloads.hpp"

namespace kelmora::test {

// Shared with the connection's callbacks, which hold their own reference, so one that runs late
// still finds valid memory after the phone is gone. The mutex guards frames, ready and closed;
// outstandingSends is atomic and needs no lock.
struct ReceiverTestPhone::Inbox {
  std::mutex mutex;
  std::deque<Frame> frames;
  bool ready = false;
  bool closed = false;
  std::atomic<int> outstandingSends = 0;
};

ReceiverTestPhone::ReceiverTestPhone(std::string deviceID, std::string deviceName)
    : deviceID_(std::move(deviceID)), deviceName_(std::move(deviceName)), inbox_(std::make_shared<Inbox>()) {}

ReceiverTestPhone::~ReceiverTestPhone() {
  disconnect();
}

bool ReceiverTestPhone::connect(std::uint16_t port) {
  auto parameters = KelmoraTLS::clientParameters(KelmoraTLS::ProvisionalTrust{});
  if (!parameters) return false;
  transport_ = TlsConnection::makeClient({"127.0.0.1", port}, *parameters);
  // The callbacks capture this copy and not the phone itself, so they do not depend on its
  // lifetime.
  auto inbox = inbox_;
  connection_->attach(
      transport_,
      [inbox](const ConnectionState& state) {
        std::lock_guard guard(inbox->mutex);
        if (state.kind == ConnectionState::Kind::ready) inbox->ready = true;
        if (state.kind == ConnectionState::Kind::failed || state.kind == ConnectionState::Kind::cancelled) {
          inbox->closed = true;
        }
      },
      [inbox](MessageType type, std::vector<std::uint8_t> payload) {
        std::lock_guard guard(inbox->mutex);
        inbox->frames.push_back({type, std::move(payload)});
      });
  // The wait also ends when the connection closes, so a refused connection does not use up the ten
  // seconds. isReady() then tells the two outcomes apart.
  return MainQueue::runUntil(
             [&] {
               std::lock_guard guard(inbox->mutex);
               return inbox->ready || inbox->closed;
             },
             std::chrono::seconds(10)) &&
         connection_->isReady();
}

void ReceiverTestPhone::disconnect() {
  connection_->cancel();
  // The empty block makes the caller wait until the connection's queue reaches it, behind the work
  // queued there before.
  connection_->queue().sync([] {});
}

bool ReceiverTestPhone::isConnected() const {
  std::lock_guard guard(inbox_->mutex);
  // ready is not reset when the connection ends, so closed has to be checked as well.
  return inbox_->ready && !inbox_->closed;
}

// Reads the code from the live transport, so connect() must have created it. The result is empty
// if there is no TLS snapshot.
std::string ReceiverTestPhone::pairingCode() const {
  auto snapshot = KelmoraTLS::snapshot(*transport_);
  return snapshot ? snapshot->sas : std::string();
}

void ReceiverTestPhone::send(MessageType type, const std::vector<std::uint8_t>& payload) {
  // Counted before the send is handed over, so a completion that runs at once cannot take the
  // count below zero. A send that fails is counted down too: zero means that all sends have
  // finished, not that all succeeded.
  ++inbox_->outstandingSends;
  connection_->send(type, payload,
                    [inbox = inbox_](std::optional<LinkSendError>) { --inbox->outstandingSends; });
}

void ReceiverTestPhone::sendFrame(std::vector<std::uint8_t> frame) {
  ++inbox_->outstandingSends;
  connection_->sendEncoded(std::move(frame),
                           [inbox = inbox_](std::optional<LinkSendError>) { --inbox->outstandingSends; });
}

void ReceiverTestPhone::hello(std::optional<std::string> token) {
  sendRecord(MessageType::hello, HelloPayload::makeLocal(deviceName_, deviceID_, std::move(token)));
}

void ReceiverTestPhone::pairRequest(const std::string& pin) {
  sendRecord(MessageType::pairRequest, PairRequestPayload{pin, deviceID_, deviceName_});
}

std::optional<ReceiverTestPhone::Frame> ReceiverTestPhone::take(MessageType type) {
  return takeAny({type});
}

// Takes the oldest frame that matches and leaves the others in place, so a test may wait for types
// in another order than they arrived. The frame is moved out before erase() makes the iterator
// invalid.
std::optional<ReceiverTestPhone::Frame> ReceiverTestPhone::takeAny(std::initializer_list<MessageType> types) {
  std::lock_guard guard(inbox_->mutex);
  for (auto it = inbox_->frames.begin(); it != inbox_->frames.end(); ++it) {
    if (std::find(types.begin(), types.end(), it->type) != types.end()) {
      Frame frame = std::move(*it);
      inbox_->frames.erase(it);
      return frame;
    }
  }
  return std::nullopt;
}

std::optional<ReceiverTestPhone::Frame> ReceiverTestPhone::waitForAny(
    std::initializer_list<MessageType> types, std::chrono::milliseconds timeout) {
  std::optional<Frame> frame;
  MainQueue::runUntil(
      [&] {
        // The condition itself removes the frame, so finding and taking happen under one lock. On
        // a timeout frame stays empty.
        frame = takeAny(types);
        return frame.has_value();
      },
      timeout);
  return frame;
}

// Looks only at frames still in the inbox; one already returned by a wait no longer counts.
bool ReceiverTestPhone::received(MessageType type) {
  std::lock_guard guard(inbox_->mutex);
  for (const auto& frame : inbox_->frames) {
    if (frame.type == type) return true;
  }
  return false;
}

std::size_t ReceiverTestPhone::receivedCount(MessageType type) {
  std::lock_guard guard(inbox_->mutex);
  return static_cast<std::size_t>(std::count_if(inbox_->frames.begin(), inbox_->frames.end(),
                                                [&](const Frame& frame) { return frame.type == type; }));
}

std::optional<ReceiverTestPhone::Frame> ReceiverTestPhone::waitFor(MessageType type,
                                                                   std::chrono::milliseconds timeout) {
  std::optional<Frame> frame;
  MainQueue::runUntil(
      [&] {
        frame = take(type);
        return frame.has_value();
      },
      timeout);
  return frame;
}

// Gives no token if an answer does not come in time, if the computer asks for no pairing, or if it
// rejects the code. The code comes from this end of the TLS session, so nobody has to read it off
// the computer.
std::optional<std::string> ReceiverTestPhone::pair() {
  hello(std::nullopt);
  auto ack = waitForRecord<HelloAckPayload>(MessageType::helloAck);
  if (!ack || !ack->requiresPairing) return std::nullopt;
  pairRequest(pairingCode());
  auto result = waitForRecord<PairResultPayload>(MessageType::pairResult);
  if (!result || !result->success) return std::nullopt;
  return result->pairingToken;
}

void ReceiverTestPhone::sendFile(const MediaHeaderPayload& header, const std::vector<std::uint8_t>& bytes,
                                 std::size_t chunkSize) {
  sendRecord(MessageType::mediaHeader, header);
  // The last chunk carries what is left: 600,000 bytes at the default size go out as 262,144,
  // 262,144 and 75,712. An empty file sends no chunk, just header and completion. chunkSize must
  // not be zero, or offset would never advance.
  for (std::size_t offset = 0; offset < bytes.size(); offset += chunkSize) {
    const std::size_t length = std::min(chunkSize, bytes.size() - offset);
    send(MessageType::mediaChunk,
         std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)));
  }
  send(MessageType::mediaComplete, {});
}

bool ReceiverTestPhone::waitUntilSent(std::chrono::milliseconds timeout) {
  return MainQueue::runUntil([&] { return inbox_->outstandingSends.load() == 0; }, timeout);
}

}  // namespace kelmora::test
