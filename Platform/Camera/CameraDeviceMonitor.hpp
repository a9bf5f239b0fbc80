#pragma once

namespace kelmora {

// Tells its owner when a device was attached to or detached from USB, so that the attached cameras
// are listed again at once instead of at the next periodic look. Stops when destroyed.
class CameraDeviceMonitor {
 public:
  virtual ~CameraDeviceMonitor() = default;
  // False once the monitor no longer hears the system (its source failed): the owner then looks at
  // the bus periodically again.
  virtual bool isRunning() const = 0;
};

}  // namespace kelmora
