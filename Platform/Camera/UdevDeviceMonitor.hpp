#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Camera/CameraDeviceMonitor.hpp"

namespace kelmora {

// One device event as udev announces it ("add", "usb", "usb_device").
struct DeviceEvent {
  std::string action;
  std::string subsystem;
  std::string deviceType;
};

// True for a whole USB device being attached or detached; its interfaces, bindings and changes are
// not news to a camera list.
bool isUSBAttachOrDetach(const DeviceEvent& event);

// Where device events come from: a descriptor that becomes readable when events wait, and the read
// of what waits. udev's netlink monitor in the application; a pipe in tests.
class DeviceEventSource {
 public:
  virtual ~DeviceEventSource() = default;
  virtual int descriptor() const = 0;
  // Every event waiting now (none when the descriptor woke for nothing). Never blocks.
  virtual std::vector<DeviceEvent> receive() = 0;
};

// Watches USB through udev on a thread of its own and calls `changed` on that thread after each
// attach or detach (one call for a burst read at once). A source whose descriptor fails ends the
// thread: `isRunning` turns false and the owner looks at the bus itself again.
class UdevDeviceMonitor final : public CameraDeviceMonitor {
 public:
  struct Options {
    // udev's runtime folder: its "control" socket shows that a udev daemon runs. Without one the
    // netlink monitor opens but never hears anything (as in most containers), so it is not used.
    std::filesystem::path udevRuntimeDirectory = "/run/udev";
  };

  // The monitor of udev's processed events (subsystem "usb"), or why there is none.
  static std::expected<std::unique_ptr<UdevDeviceMonitor>, std::string> open(std::function<void()> changed,
                                                                             Options options);
  // The monitor over any source; null when its thread's wake descriptor cannot be made.
  static std::unique_ptr<UdevDeviceMonitor> over(std::unique_ptr<DeviceEventSource> source,
                                                 std::function<void()> changed);

  ~UdevDeviceMonitor() override;
  UdevDeviceMonitor(const UdevDeviceMonitor&) = delete;
  UdevDeviceMonitor& operator=(const UdevDeviceMonitor&) = delete;

  bool isRunning() const override;

 private:
  struct State;
  explicit UdevDeviceMonitor(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace kelmora
