#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "Platform/Camera/Camera.hpp"

namespace kelmora {

// The camera system over libgphoto2: cameras on USB (PTP cameras and phones), found by libgphoto2's
// detection, and folders served as cameras by its "Directory Browse" driver (port "disk:<folder>",
// no events). libgphoto2's own error codes map onto CameraError's in one table (`mapGphotoResult`).
class GphotoCameraSystem final : public CameraSystem {
 public:
  struct Options {
    // Folders listed as cameras besides the detected ones (model "Directory Browse").
    std::vector<std::filesystem::path> directoryCameras;
    // Whether USB cameras are detected at all (tests of folder cameras leave the bus alone).
    bool detectUSB = true;
  };

  explicit GphotoCameraSystem(Options options);
  ~GphotoCameraSystem() override;

  std::vector<CameraDeviceInfo> listCameras() override;
  std::expected<std::unique_ptr<Camera>, CameraError> open(const CameraDeviceInfo& device) override;

  // The device that serves `folder` through the "Directory Browse" driver.
  static CameraDeviceInfo directoryCamera(const std::filesystem::path& folder);
  // libgphoto2's result code as our error (`context` says what failed, for the description).
  static CameraError mapGphotoResult(int result, std::string_view context);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelmora
