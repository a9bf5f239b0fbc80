#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "Platform/Camera/Camera.hpp"

namespace kelmora {

// The camera system over libgphoto2: cameras on USB (PTP cameras and phones), found by libgphoto2's
// detection and heard coming and going through udev, and folders served as cameras by its "Directory
// Browse" driver (port "disk:<folder>", no events). libgphoto2's own error codes map onto CameraError's in
// one table (`mapGphotoResult`).
class GphotoCameraSystem final : public CameraSystem {
 public:
  struct Options {
    // Folders listed as cameras besides the detected ones (model "Directory Browse").
    std::vector<std::filesystem::path> directoryCameras;
    // Whether USB cameras are detected at all (tests of folder cameras leave the bus alone).
    bool detectUSB = true;
    // udev's runtime folder, whose "control" socket shows that attachments can be heard.
    std::filesystem::path udevRuntimeDirectory = "/run/udev";
  };

  explicit GphotoCameraSystem(Options options);
  ~GphotoCameraSystem() override;

  std::vector<CameraDeviceInfo> listCameras() override;
  std::expected<std::unique_ptr<Camera>, CameraError> open(const CameraDeviceInfo& device) override;
  // USB attachments heard through udev; none without USB detection or where udev cannot be
  // monitored (the reason is logged).
  std::unique_ptr<CameraDeviceMonitor> monitorDevices(std::function<void()> changed) override;

  // The device that serves `folder` through the "Directory Browse" driver.
  static CameraDeviceInfo directoryCamera(const std::filesystem::path& folder);
  // libgphoto2's result code as our error (`context` says what failed, for the description).
  static CameraError mapGphotoResult(int result, std::string_view context);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelmora
