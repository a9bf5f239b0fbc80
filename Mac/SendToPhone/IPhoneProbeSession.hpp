#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Mac/SendToPhone/MacToIPhoneSendSession.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Shared/SendWire/IPhonePeerFrameParser.hpp"
#include "Shared/SendWire/IPhonePeerHelloPayload.hpp"
#include "Shared/SendWire/IPhonePeerMediaManifest.hpp"

namespace kelmora {

// The computer's end of one send connection: reads and frames what the phone sends, hands each answer
// to the one wait for it (or keeps it until that wait comes), sends frames one at a time (the caller
// may read the next while one is on the wire) and ends exactly once with the first error. It knows
// nothing of the order of the protocol.
//
// Threads: the waits and sends are called from the send task's thread, one at a time; `close` from any
// thread. Connection callbacks run on the session's own serial queue. Fields are guarded by one mutex,
// on which the waits block; a wait ends at its answer, at the end of the session or at its time limit
// (which closes the session). After the end every wait and send fails at once with `cancelled`.
class IPhoneProbeSession : public std::enable_shared_from_this<IPhoneProbeSession> {
 public:
  using ProbeError = MacToIPhoneSendSession::ProbeError;
  using Decision = MacToIPhoneSendSession::Decision;
  using Duration = std::chrono::milliseconds;

  static std::shared_ptr<IPhoneProbeSession> make(std::shared_ptr<TlsConnection> connection);

  std::expected<void, ProbeError> waitReady(Duration limit);
  std::expected<IPhonePeerHelloPayload, ProbeError> waitAck(Duration limit);
  std::expected<Decision, ProbeError> waitDecision(Duration limit);
  std::expected<IPhonePeerFinalAck, ProbeError> waitFinalAck(Duration limit);
  // Returns once the connection took the bytes; a session that ends first answers with its end.
  std::expected<void, ProbeError> sendFrame(std::vector<std::uint8_t> frame);
  // sendFrame in two halves, so that the caller can read the next chunk while earlier ones are on the
  // wire: `framesOnWire` frames are outstanding at most (a further start first awaits the oldest, and
  // an error there stops the new frame too, answered by the next await), and `awaitFrame` answers for
  // the oldest outstanding frame what `sendFrame` would have (nothing outstanding: success). Two, so
  // that the connection has the next frame before it has written the last bytes of one.
  void startFrame(std::vector<std::uint8_t> frame);
  // A buffer of `size` bytes for the next frame, made of the memory of frames already sent.
  std::vector<std::uint8_t> frameBuffer(std::size_t size);
  std::expected<void, ProbeError> awaitFrame();
  static constexpr std::size_t framesOnWire = 2;
  // Ends the session with `cancelled`. Any thread, any number of times.
  void close();
  // Ends the session with `error` unless it ended already (a refused key, reported by the verifier).
  void fail(ProbeError error);
  // The same, but only while the connection is not ready yet: a phone that moved is followed only by a
  // send that has not reached it.
  void failIfNotReady(ProbeError error);

 private:
  explicit IPhoneProbeSession(std::shared_ptr<TlsConnection> connection);
  template <class T>
  std::expected<T, ProbeError> waitFor(std::optional<T>& slot, Duration limit);
  void finishLocked(ProbeError error);
  void handleState(const ConnectionState& state);
  void armReceiveLocked();
  void requestReadLocked();
  void handleReceived(std::vector<std::uint8_t> content, bool isComplete, std::optional<NetworkError> error);
  void handleFrameLocked(const IPhonePeerFrameParser::Frame& frame);

  DispatchQueue queue_;
  IPhonePeerFrameParser parser_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::shared_ptr<TlsConnection> connection_;  // guarded by lock_; cleared by the end
  bool started_ = false;
  bool ready_ = false;
  bool receiveArmed_ = false;
  bool finished_ = false;
  std::optional<ProbeError> endError_;
  std::optional<IPhonePeerHelloPayload> pendingAck_;
  std::optional<Decision> pendingDecision_;
  std::optional<IPhonePeerFinalAck> pendingFinalAck_;
  struct SendOutcome {
    bool done = false;
    std::optional<NetworkError> error;
  };
  std::deque<std::shared_ptr<SendOutcome>> outstandingSends_;  // guarded by lock_; oldest first
  std::optional<ProbeError> failedSend_;  // guarded by lock_; a frame that could not start
};

}  // namespace kelmora
