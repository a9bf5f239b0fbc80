#pragma once

#include <string>

namespace kelmora {

// Where the receiver asks the window to go: the shooting workspace (a shooting was made live or adopted)
// or a phone in the receive section (a phone began a session). The main window's model implements it and
// hands itself to the receiver when it appears; tests implement it to record the requests. Main queue.
class ShellReceiverNavigation {
 public:
  virtual ~ShellReceiverNavigation() = default;

  virtual void presentShootingWorkspace() = 0;
  virtual void presentReceiveDevice(const std::string& deviceID) = 0;
};

}  // namespace kelmora
