#pragma once

#include <cstdint>
#include <string>

namespace kelmora {

// The state of a send as the send section shows it.
enum class MacToIPhoneSendState {
  idle,
  connecting,
  waitingForReceiver,
  waitingForAcceptance,
  transferring,
  completed,
  cancelled,
  declined,
  timedOut,
  busy,
  failed
};

// connecting through transferring.
inline bool isInProgress(MacToIPhoneSendState s) {
  return s == MacToIPhoneSendState::connecting || s == MacToIPhoneSendState::waitingForReceiver ||
         s == MacToIPhoneSendState::waitingForAcceptance || s == MacToIPhoneSendState::transferring;
}
// completed through failed.
inline bool isFinished(MacToIPhoneSendState s) {
  return s >= MacToIPhoneSendState::completed;
}

// Progress of a running send: bytes of file content of the whole send; `currentIndex` counts from 1.
struct MacToIPhoneByteProgress {
  std::int64_t currentIndex = 0;
  std::int64_t totalItems = 0;
  std::string filename;
  std::int64_t transferredBytes = 0;
  std::int64_t totalBytes = 0;

  friend bool operator==(const MacToIPhoneByteProgress&, const MacToIPhoneByteProgress&) = default;
};

}  // namespace kelmora
