#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Camera/Camera.hpp"

namespace kelmora::test {

// A camera system whose devices, files and failures the test scripts: a real component behind the
// camera interface (downloads write the scripted bytes to disk through the file system), so the camera
// transfer service runs its whole road over it. Thread-safe: the test scripts on the main thread while
// the service calls from its camera queue.
class ScriptedCameraSystem final : public CameraSystem {
 public:
  struct File {
    CameraFileEntry entry;
    std::string bytes;
  };

  // A device with `files`; replaces a device of the same id.
  void attach(CameraDeviceInfo device, std::vector<File> files = {});
  // The device goes: it is no longer listed, its open camera reports CameraGoneEvent and fails calls.
  void detach(const std::string& deviceID);
  // A file appears on the device; with `announce` the camera also sends a file-added event.
  void addFile(const std::string& deviceID, File file, bool announce = false);
  // The next open of the device fails with `error` (once per call).
  void failNextOpen(const std::string& deviceID, CameraError error);
  // The next downloads of the named file fail with these errors, in order.
  void failDownloads(const std::string& deviceID, const std::string& name, std::vector<CameraError> errors);
  // How many downloads of the named file were asked for (failed ones included).
  int downloadCount(const std::string& deviceID, const std::string& name) const;
  // The names of the downloads asked for, in the order they were asked for (failed ones included).
  std::vector<std::string> downloadOrder(const std::string& deviceID) const;
  int openCount(const std::string& deviceID) const;

  // The system offers a device monitor from now on (none by default: the owner lists periodically).
  void offerDeviceMonitor();
  // What udev's thread does on an attach or detach: calls the monitor's callback (on this thread).
  void announceAttachment();
  // The monitor stops hearing the system (its source failed).
  void failDeviceMonitor();
  // How many times the attached cameras were listed.
  int listCount() const;

  std::vector<CameraDeviceInfo> listCameras() override;
  std::expected<std::unique_ptr<Camera>, CameraError> open(const CameraDeviceInfo& device) override;
  std::unique_ptr<CameraDeviceMonitor> monitorDevices(std::function<void()> changed) override;

  // Shared with the cameras it opened, which may outlive a detach.
  struct Device {
    CameraDeviceInfo info;
    std::vector<File> files;
    bool attached = true;
    std::deque<CameraError> openFailures;
    std::map<std::string, std::deque<CameraError>> downloadFailures;
    std::map<std::string, int> downloads;
    std::vector<std::string> downloadOrder;
    std::deque<CameraEvent> events;
    int opens = 0;
  };

 private:
  struct Monitor {
    std::function<void()> changed;
    bool running = true;
  };
  mutable std::mutex lock_;
  std::map<std::string, std::shared_ptr<Device>> devices_;
  bool offersMonitor_ = false;
  std::shared_ptr<Monitor> monitor_;
  int lists_ = 0;
  friend class ScriptedCamera;
};

// A file of `size` bytes named `name` in "/DCIM/100TEST", dated `created`.
ScriptedCameraSystem::File scriptedFile(const std::string& name, Date created, std::size_t size = 64,
                                        std::string folder = "/DCIM/100TEST");

}  // namespace kelmora::test
