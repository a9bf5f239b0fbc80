#pragma once

#include <string>

#include "Mac/CameraTransfer/USBTransferState.hpp"
#include "Platform/Camera/Camera.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

// One camera file of the running USB session in the download queue, keyed by its lower-cased name:
// where it stands, how often its download and commit failed, and when it may be tried again. Owned by
// the camera transfer service's job table; main queue.
struct USBTransferJob {
  std::string key;
  std::string identity;
  std::string name;
  USBTransferState state = USBTransferState::discovered;
  int retries = 0;
  int commitFailures = 0;
  CameraFileEntry file;
  DispatchQueue::Clock::time_point nextAttempt{};
  bool missingMetadataLogged = false;
};

}  // namespace kelmora
