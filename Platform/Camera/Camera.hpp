#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Camera/CameraDeviceMonitor.hpp"
#include "Platform/Camera/CameraError.hpp"
#include "Shared/Foundation/Date.hpp"

namespace kelmora {

// One camera attached to this computer, as the camera system lists it.
struct CameraDeviceInfo {
  std::string id;           // stable while the device stays attached: the port path ("usb:001,007")
  std::string name;         // the model name
  std::string productKind;  // the USB product name ("iPhone"); empty when unknown
  std::string port;         // the port path handed back to open()
  std::optional<std::int64_t> usbVendorID;
  std::optional<std::int64_t> usbProductID;
  bool isCamera = true;
  bool operator==(const CameraDeviceInfo&) const = default;
};

// One file in a camera's catalog.
struct CameraFileEntry {
  std::string folder;                   // the camera's folder path ("/DCIM/100APPLE")
  std::string name;                     // the file name as the camera reports it; may be empty
  std::int64_t size = 0;                // 0 when the camera does not say
  std::optional<std::string> mimeType;  // "image/jpeg"; none when the camera does not say
  std::optional<Date> creationDate;     // the camera's file time
  bool operator==(const CameraFileEntry&) const = default;
};

// What a camera tells between two polls.
struct CameraFileAddedEvent {
  std::string folder;
  std::string name;
};
struct CameraFileRemovedEvent {
  std::string folder;
  std::string name;
};
struct CameraGoneEvent {};
using CameraEvent = std::variant<CameraFileAddedEvent, CameraFileRemovedEvent, CameraGoneEvent>;

// An opened camera. Not thread-safe: the owner makes every call from one thread (or one serial queue)
// for the life of the object, which closes the session when destroyed. Every call blocks.
class Camera {
 public:
  virtual ~Camera() = default;
  virtual const CameraDeviceInfo& device() const = 0;
  // Every file of the catalog, folders walked depth first in the camera's order. The listing is read
  // from the device afresh at each call (files copied onto it meanwhile are seen).
  virtual std::expected<std::vector<CameraFileEntry>, CameraError> listFiles() = 0;
  // Writes the file's bytes into `target`, which must not exist yet; it is created exclusively and
  // synced. On failure nothing is left at `target`.
  virtual std::expected<void, CameraError> download(const CameraFileEntry& file,
                                                    const std::filesystem::path& target) = 0;
  // Waits up to `wait` for the device's events and returns those that came (none on a timeout). A
  // device that cannot send events returns none; one that went away returns CameraGoneEvent.
  virtual std::expected<std::vector<CameraEvent>, CameraError> pollEvents(std::chrono::milliseconds wait) = 0;
};

// The cameras of this computer. Thread-safe; the cameras it opens are not (see Camera).
class CameraSystem {
 public:
  virtual ~CameraSystem() = default;
  // The cameras attached now. Blocks while the bus is scanned.
  virtual std::vector<CameraDeviceInfo> listCameras() = 0;
  // Opens a session on the device. The caller owns the camera.
  virtual std::expected<std::unique_ptr<Camera>, CameraError> open(const CameraDeviceInfo& device) = 0;
  // Calls `changed` (on a thread of the monitor's) after each device attached to or detached from
  // USB, until the monitor is destroyed. None where attachments cannot be heard: the caller then
  // lists the cameras periodically.
  virtual std::unique_ptr<CameraDeviceMonitor> monitorDevices(std::function<void()> changed) {
    (void)changed;
    return nullptr;
  }
};

}  // namespace kelmora
