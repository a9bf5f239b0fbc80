/*
 * Runs one outgoing connection to a phone as blocking calls over callbacks: the caller waits on
 * one condition variable while completions on a serial queue change the state under the same
 * mutex. waitReady starts the connection, and the first wait for an answer starts a chain of reads
 * that then renews itself. Received bytes go through the parser into a pending slot, from which
 * the matching wait takes the answer. Sends put a shared outcome in a queue that awaitFrame
 * empties oldest first. Every end passes through finishLocked, which keeps the first error and
 * wakes the waits.
 */
#include "Mac/SendToPhone/IPhoneProbeSession.hpp"

#include "Shared/Identity/AppBrand.hpp"
#include "Shared/SendWire/IPhonePeerHandshakeJson.hpp"
#include "Shared/SendWire/IPhonePeerTransferDecision.hpp"

namespace kelmora {
namespace {

// One read outstanding at a time, at most this large.
constexpr std::size_t maximumRead = 65'536;

using Kind = MacToIPhoneSendSession::ProbeError::Kind;

}  // namespace

std::shared_ptr<IPhoneProbeSession> IPhoneProbeSession::make(std::shared_ptr<TlsConnection> connection) {
  return std::shared_ptr<IPhoneProbeSession>(new IPhoneProbeSession(std::move(connection)));
}

IPhoneProbeSession::IPhoneProbeSession(std::shared_ptr<TlsConnection> connection)
    : queue_(DispatchQueue::serial(std::string(AppBrand::reverseDomainIdentifier) + ".mac.m2i.probe")),
      connection_(std::move(connection)) {}

std::expected<void, IPhoneProbeSession::ProbeError> IPhoneProbeSession::waitReady(Duration limit) {
  std::unique_lock guard(lock_);
  if (finished_) return std::unexpected(endError_.value_or(ProbeError{Kind::cancelled, {}}));
  if (!started_ && connection_) {
    started_ = true;
    // The session owns the connection and the connection holds this handler, so a strong pointer
    // here would be a cycle that keeps both alive.
    std::weak_ptr<IPhoneProbeSession> weak = weak_from_this();
    connection_->setStateHandler([weak](const ConnectionState& state) {
      if (auto self = weak.lock()) self->handleState(state);
    });
    connection_->start(callbacksOn(queue_));
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (!changed_.wait_until(guard, deadline, [&] { return ready_ || finished_; })) {
    // The caller that ran out of time gets `timeout`, but the session itself records `cancelled`,
    // which is what later calls see.
    finishLocked({Kind::cancelled, {}});
    return std::unexpected(ProbeError{Kind::timeout, {}});
  }
  // Readiness is tested before the end: a connection that became ready and ended before this
  // thread woke still counts as ready here, and the next call reports the end.
  if (ready_) return {};
  return std::unexpected(endError_.value_or(ProbeError{Kind::cancelled, {}}));
}

template <class T>
std::expected<T, IPhoneProbeSession::ProbeError> IPhoneProbeSession::waitFor(std::optional<T>& slot,
                                                                             Duration limit) {
  std::unique_lock guard(lock_);
  // The session may have ended while the caller was still sending: the first error is the answer.
  if (finished_) return std::unexpected(endError_.value_or(ProbeError{Kind::cancelled, {}}));
  // Reading starts with the first wait for an answer, not when the connection becomes ready; later
  // waits find it armed already.
  armReceiveLocked();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // An answer that came before the session ended is still the answer.
  if (!changed_.wait_until(guard, deadline, [&] { return slot.has_value() || finished_; })) {
    finishLocked({Kind::cancelled, {}});
    return std::unexpected(ProbeError{Kind::timeout, {}});
  }
  if (slot) {
    auto value = std::move(*slot);
    // Emptying the slot makes the next wait of this kind need a new answer instead of getting this
    // one again.
    slot.reset();
    return value;
  }
  return std::unexpected(endError_.value_or(ProbeError{Kind::cancelled, {}}));
}

std::expected<IPhonePeerHelloPayload, IPhoneProbeSession::ProbeError> IPhoneProbeSession::waitAck(
    Duration limit) {
  return waitFor(pendingAck_, limit);
}

std::expected<IPhoneProbeSession::Decision, IPhoneProbeSession::ProbeError> IPhoneProbeSession::waitDecision(
    Duration limit) {
  return waitFor(pendingDecision_, limit);
}

std::expected<IPhonePeerFinalAck, IPhoneProbeSession::ProbeError> IPhoneProbeSession::waitFinalAck(
    Duration limit) {
  return waitFor(pendingFinalAck_, limit);
}

std::expected<void, IPhoneProbeSession::ProbeError> IPhoneProbeSession::sendFrame(
    std::vector<std::uint8_t> frame) {
  startFrame(std::move(frame));
  std::expected<void, ProbeError> result;
  for (;;) {
    {
      std::lock_guard guard(lock_);
      // Leaves only when no frame and no stored failure remain, so an error of this call cannot
      // surface at a later frame. Each pass of awaitFrame removes one of them, which ends the
      // loop.
      if (outstandingSends_.empty() && !failedSend_) return result;
    }
    auto sent = awaitFrame();
    // Later errors are still collected but dropped, because the first one is the cause.
    if (!sent && result) result = std::move(sent);
  }
}

void IPhoneProbeSession::startFrame(std::vector<std::uint8_t> frame) {
  std::expected<void, ProbeError> earlier;
  for (;;) {
    {
      std::lock_guard guard(lock_);
      // With two frames outstanding, a third waits here for the oldest. A stored failure also ends
      // the loop, since awaiting it here would take it away from the caller's own await.
      if (outstandingSends_.size() < framesOnWire || failedSend_) break;
    }
    earlier = awaitFrame();
    if (!earlier) break;
  }
  auto outcome = std::make_shared<SendOutcome>();
  std::shared_ptr<TlsConnection> connection;
  {
    std::lock_guard guard(lock_);
    // What stops this frame is the answer of its await.
    if (!earlier) {
      failedSend_ = std::move(earlier.error());
      return;
    }
    // An earlier failure has not been collected yet; this frame is dropped and that failure
    // answers for both.
    if (failedSend_) return;
    if (finished_ || !connection_) {
      failedSend_ = ProbeError{Kind::cancelled, {}};
      return;
    }
    // Queued before the send, so the order of the queue is the order of the frames and awaitFrame
    // can already wait for this one.
    outstandingSends_.push_back(outcome);
    connection = connection_;
  }
  std::weak_ptr<IPhoneProbeSession> weak = weak_from_this();
  // Sent through the local copy and without the mutex: the completion takes that mutex, and the
  // end of the session may clear the member meanwhile.
  connection->send(std::move(frame), [weak, outcome](std::optional<NetworkError> error) {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard guard(self->lock_);
    outcome->done = true;
    outcome->error = std::move(error);
    self->changed_.notify_all();
  });
}

std::vector<std::uint8_t> IPhoneProbeSession::frameBuffer(std::size_t size) {
  std::shared_ptr<TlsConnection> connection;
  {
    std::lock_guard guard(lock_);
    connection = connection_;
  }
  // After the end there is no connection to borrow memory from; the caller still gets a buffer of
  // the right size, and startFrame then refuses the frame.
  if (!connection) return std::vector<std::uint8_t>(size);
  return connection->sendBuffer(size);
}

std::expected<void, IPhoneProbeSession::ProbeError> IPhoneProbeSession::awaitFrame() {
  std::unique_lock guard(lock_);
  // A frame that never started has no entry in the queue, so its failure is handed out first, and
  // only once.
  if (failedSend_) {
    auto failed = std::move(*failedSend_);
    failedSend_.reset();
    return std::unexpected(std::move(failed));
  }
  if (outstandingSends_.empty()) return {};
  // The completion shares ownership of the outcome, so it may still write to it after this wait
  // was ended by the session.
  auto outcome = std::move(outstandingSends_.front());
  outstandingSends_.pop_front();
  // A cancelled connection drops the completions of its sends: the end of the session ends the wait.
  changed_.wait(guard, [&] { return outcome->done || finished_; });
  // A finished send is judged by its own result, even if the session ended in the meantime.
  if (outcome->done && !outcome->error) return {};
  if (outcome->error) return std::unexpected(ProbeError{Kind::send, outcome->error->description()});
  // The session ended while the frame was on its way (a cancel, the phone's close, a failed read):
  // that end is the answer, so a cancel during a send reads as a cancel, not as a broken send.
  return std::unexpected(endError_.value_or(ProbeError{Kind::cancelled, {}}));
}

// Ends at once rather than through the queue: the owner may be blocked in a wait right now.
void IPhoneProbeSession::close() {
  std::lock_guard guard(lock_);
  finishLocked({Kind::cancelled, {}});
}

void IPhoneProbeSession::fail(ProbeError error) {
  std::lock_guard guard(lock_);
  finishLocked(std::move(error));
}

void IPhoneProbeSession::failIfNotReady(ProbeError error) {
  std::lock_guard guard(lock_);
  // Tested under the same mutex that guards the ready state, so the connection cannot become ready
  // between the test and the end.
  if (!ready_) finishLocked(std::move(error));
}

void IPhoneProbeSession::finishLocked(ProbeError error) {
  // Needs the mutex held. Only the first end counts: if a read fails with `tls` and the owner then
  // closes, the recorded error stays `tls`.
  if (finished_) return;
  finished_ = true;
  endError_ = std::move(error);
  parser_.reset();
  if (connection_) {
    // The handler goes before the cancel, as the session has no more use for state changes it
    // caused itself.
    connection_->setStateHandler({});
    connection_->cancel();
    connection_.reset();
  }
  // Wakes every kind of wait, including one for a send whose completion will not come. Slots that
  // were already filled are left for a parked wait to take.
  changed_.notify_all();
}

void IPhoneProbeSession::handleState(const ConnectionState& state) {
  std::lock_guard guard(lock_);
  switch (state.kind) {
    case ConnectionState::Kind::failed:
      finishLocked({Kind::tls, state.error ? state.error->description() : std::string("failed")});
      break;
    case ConnectionState::Kind::ready:
      ready_ = true;
      changed_.notify_all();
      break;
    case ConnectionState::Kind::cancelled:
      finishLocked({Kind::cancelled, {}});
      break;
    default:
      // A connection that keeps waiting is ended by the time limit of the ready wait.
      break;
  }
}

void IPhoneProbeSession::armReceiveLocked() {
  // Armed at most once per session; a second chain of reads could hand bytes to the parser out of
  // order.
  if (receiveArmed_ || finished_ || !connection_) return;
  receiveArmed_ = true;
  requestReadLocked();
}

// Each completion asks for the next read itself, so bytes are read whether or not a wait is parked.
void IPhoneProbeSession::requestReadLocked() {
  std::weak_ptr<IPhoneProbeSession> weak = weak_from_this();
  // A minimum of one byte lets a short answer through at once instead of waiting for a full
  // buffer.
  connection_->receive(
      1, maximumRead,
      [weak](std::vector<std::uint8_t> content, bool isComplete, std::optional<NetworkError> error) {
        if (auto self = weak.lock()) self->handleReceived(std::move(content), isComplete, std::move(error));
      });
}

void IPhoneProbeSession::handleReceived(std::vector<std::uint8_t> content, bool isComplete,
                                        std::optional<NetworkError> error) {
  std::lock_guard guard(lock_);
  // A read that completes after the end is ignored, and asking for no further read breaks the
  // chain.
  if (finished_) return;
  if (error) {
    finishLocked({Kind::tls, error->description()});
    return;
  }
  // Content is handled before the end of the stream, so an answer that arrives together with the
  // phone's close still reaches a parked wait.
  if (!content.empty()) {
    auto outcome = parser_.append(content);
    if (std::holds_alternative<IPhonePeerFrameParser::Rejected>(outcome)) {
      finishLocked({Kind::unexpectedFrame, {}});
      return;
    }
    // One read may carry several frames. A bad one ends the session, and the frames behind it are
    // not looked at.
    for (const auto& frame : std::get<IPhonePeerFrameParser::Frames>(outcome).frames) {
      handleFrameLocked(frame);
      if (finished_) return;
    }
  }
  if (isComplete) {
    finishLocked({Kind::cancelled, {}});
    return;
  }
  if (connection_) requestReadLocked();
}

void IPhoneProbeSession::handleFrameLocked(const IPhonePeerFrameParser::Frame& frame) {
  using IPhonePeerHandshake::decodeJSON;
  switch (frame.type) {
    case IPhonePeerWireType::helloAck: {
      auto ack = decodeJSON<IPhonePeerHelloPayload>(frame.payload);
      if (!ack) return finishLocked({Kind::invalidAck, {}});
      // A second answer of the same kind replaces one that was not taken yet.
      pendingAck_ = std::move(*ack);
      break;
    }
    case IPhonePeerWireType::transferAccept: {
      auto accept = decodeJSON<IPhonePeerTransferAccept>(frame.payload);
      if (!accept) return finishLocked({Kind::invalidDecision, {}});
      // Accept and reject share one slot, so a single wait gets whichever the phone sends.
      pendingDecision_ = MacToIPhoneSendSession::Accept{accept->offerID, accept->isDestinationReady()};
      break;
    }
    case IPhonePeerWireType::transferReject: {
      auto reject = decodeJSON<IPhonePeerTransferReject>(frame.payload);
      if (!reject) return finishLocked({Kind::invalidDecision, {}});
      pendingDecision_ = MacToIPhoneSendSession::Reject{reject->offerID, reject->reason};
      break;
    }
    case IPhonePeerWireType::finalAck: {
      auto ack = decodeJSON<IPhonePeerFinalAck>(frame.payload);
      if (!ack) return finishLocked({Kind::ackFailed, {}});
      pendingFinalAck_ = std::move(*ack);
      break;
    }
    default:
      return finishLocked({Kind::unexpectedFrame, {}});
  }
  // Reached only when a slot was filled; the failing branches return through finishLocked, which
  // does its own waking.
  changed_.notify_all();
}

}  // namespace kelmora
