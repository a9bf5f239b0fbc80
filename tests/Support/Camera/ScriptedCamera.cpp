/*
 * Answers camera calls from device records that the test edits while the service runs. An open
 * camera shares its record with the system, so files, failures and a detach scripted later still
 * reach it. One mutex guards all records, counters and the monitor state, and it is released
 * before anything slow or foreign runs: the disk write of a download and the monitor's callback.
 * Scripted errors wait in queues, and each attempt that reaches a queue uses up one.
 */
#include "tests/Support/Camera/ScriptedCamera.hpp"

#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora::test {

// Keeps a reference to the system for its lock, so the system must outlive each camera it opened.
class ScriptedCamera final : public Camera {
 public:
  ScriptedCamera(ScriptedCameraSystem& system, std::shared_ptr<ScriptedCameraSystem::Device> device)
      : system_(system), device_(std::move(device)), info_(device_->info) {}

  // Returns the camera's own copy, which is never changed after construction, so the reference
  // needs no lock.
  const CameraDeviceInfo& device() const override { return info_; }

  std::expected<std::vector<CameraFileEntry>, CameraError> listFiles() override {
    std::lock_guard guard(system_.lock_);
    if (!device_->attached) return std::unexpected(gone());
    std::vector<CameraFileEntry> entries;
    for (const auto& file : device_->files) entries.push_back(file.entry);
    return entries;
  }

  std::expected<void, CameraError> download(const CameraFileEntry& file,
                                            const std::filesystem::path& target) override {
    std::string bytes;
    {
      std::lock_guard guard(system_.lock_);
      // Counted ahead of every check, so an attempt on a detached device or one with a scripted
      // error counts as well. Counts and errors go by name alone: files of the same name in two
      // folders share them.
      ++device_->downloads[file.name];
      device_->downloadOrder.push_back(file.name);
      if (!device_->attached) return std::unexpected(gone());
      auto& failures = device_->downloadFailures[file.name];
      if (!failures.empty()) {
        auto error = failures.front();
        failures.pop_front();
        return std::unexpected(error);
      }
      const ScriptedCameraSystem::File* found = nullptr;
      for (const auto& candidate : device_->files) {
        if (candidate.entry.folder == file.folder && candidate.entry.name == file.name) found = &candidate;
      }
      if (!found) return std::unexpected(CameraError::camera(CameraError::unsupportedFile, "no such file"));
      // The bytes are copied out so that the lock can be dropped before the disk is touched; the
      // test may add files meanwhile.
      bytes = found->bytes;
    }
    // An existing target is refused, not overwritten.
    auto handle = FileSystem::createExclusive(target);
    if (!handle) return std::unexpected(CameraError::posix(EEXIST, "create"));
    auto written = handle->write(bytes);
    // The sync runs only after a good write, so written holds the first error of the two.
    if (written) written = handle->sync();
    // Synced or failed already: the close adds nothing either way, and a failed file goes next.
    (void)handle->close();
    // A partial file is removed so that a retry to the same target is not refused by the exclusive
    // create.
    if (!written) {
      (void)FileSystem::remove(target);
      return std::unexpected(
          CameraError::posix(written.error() == FileSystemError::noSpace ? ENOSPC : EIO, "write"));
    }
    return {};
  }

  // Ignores the wait time and returns at once, so an empty list is a normal answer.
  std::expected<std::vector<CameraEvent>, CameraError> pollEvents(std::chrono::milliseconds) override {
    std::lock_guard guard(system_.lock_);
    std::vector<CameraEvent> events;
    while (!device_->events.empty()) {
      events.push_back(std::move(device_->events.front()));
      device_->events.pop_front();
    }
    // Goes out after the queued events, and once per open camera; later polls return an empty
    // list.
    if (!device_->attached && !goneSent_) {
      events.push_back(CameraGoneEvent{});
      goneSent_ = true;
    }
    return events;
  }

 private:
  static CameraError gone() {
    return CameraError::camera(CameraError::deviceGone, "the camera was unplugged");
  }

  ScriptedCameraSystem& system_;
  std::shared_ptr<ScriptedCameraSystem::Device> device_;
  CameraDeviceInfo info_;
  bool goneSent_ = false;
};

using File = ScriptedCameraSystem::File;

void ScriptedCameraSystem::attach(CameraDeviceInfo device, std::vector<File> files) {
  std::lock_guard guard(lock_);
  auto entry = std::make_shared<Device>();
  entry->info = device;
  entry->files = std::move(files);
  // Attaching an id again stores a new record with fresh counters. A camera opened before keeps
  // the old record and sees none of the new files.
  devices_[device.id] = std::move(entry);
}

void ScriptedCameraSystem::detach(const std::string& deviceID) {
  std::lock_guard guard(lock_);
  // An unknown id is ignored here, whereas the calls that use at() throw std::out_of_range for
  // one.
  if (auto found = devices_.find(deviceID); found != devices_.end()) found->second->attached = false;
}

void ScriptedCameraSystem::addFile(const std::string& deviceID, File file, bool announce) {
  std::lock_guard guard(lock_);
  auto& device = devices_.at(deviceID);
  // The event is built before the next statement moves the file away, as it needs the folder and
  // name.
  if (announce) device->events.push_back(CameraFileAddedEvent{file.entry.folder, file.entry.name});
  device->files.push_back(std::move(file));
}

void ScriptedCameraSystem::failNextOpen(const std::string& deviceID, CameraError error) {
  std::lock_guard guard(lock_);
  devices_.at(deviceID)->openFailures.push_back(std::move(error));
}

void ScriptedCameraSystem::failDownloads(const std::string& deviceID, const std::string& name,
                                         std::vector<CameraError> errors) {
  std::lock_guard guard(lock_);
  auto& queue = devices_.at(deviceID)->downloadFailures[name];
  // Errors are appended, so calls add up: two errors and then one more fail the next three
  // downloads.
  queue.insert(queue.end(), errors.begin(), errors.end());
}

int ScriptedCameraSystem::downloadCount(const std::string& deviceID, const std::string& name) const {
  std::lock_guard guard(lock_);
  const auto& downloads = devices_.at(deviceID)->downloads;
  auto found = downloads.find(name);
  return found == downloads.end() ? 0 : found->second;
}

std::vector<std::string> ScriptedCameraSystem::downloadOrder(const std::string& deviceID) const {
  std::lock_guard guard(lock_);
  return devices_.at(deviceID)->downloadOrder;
}

int ScriptedCameraSystem::openCount(const std::string& deviceID) const {
  std::lock_guard guard(lock_);
  return devices_.at(deviceID)->opens;
}

void ScriptedCameraSystem::offerDeviceMonitor() {
  std::lock_guard guard(lock_);
  offersMonitor_ = true;
}

void ScriptedCameraSystem::announceAttachment() {
  std::function<void()> changed;
  {
    std::lock_guard guard(lock_);
    // The callback is copied under the lock and called without it. It may list the cameras
    // straight away, and locking this non-recursive mutex twice on one thread would deadlock.
    if (monitor_ && monitor_->running) changed = monitor_->changed;
  }
  if (changed) changed();
}

void ScriptedCameraSystem::failDeviceMonitor() {
  std::lock_guard guard(lock_);
  // The owner's monitor shares this state, so its isRunning() turns false and announcements stop
  // reaching it.
  if (monitor_) monitor_->running = false;
}

int ScriptedCameraSystem::listCount() const {
  std::lock_guard guard(lock_);
  return lists_;
}

std::unique_ptr<CameraDeviceMonitor> ScriptedCameraSystem::monitorDevices(std::function<void()> changed) {
  // The owner's monitor reads the shared state; the system keeps it to announce and fail.
  class ScriptedMonitor final : public CameraDeviceMonitor {
   public:
    ScriptedMonitor(std::mutex& lock, std::shared_ptr<Monitor> state)
        : lock_(lock), state_(std::move(state)) {}
    bool isRunning() const override {
      std::lock_guard guard(lock_);
      return state_->running;
    }

   private:
    std::mutex& lock_;
    std::shared_ptr<Monitor> state_;
  };
  std::lock_guard guard(lock_);
  // A null result tells the owner that there is no monitor, so offerDeviceMonitor() has to come
  // before this call.
  if (!offersMonitor_) return nullptr;
  // Replaces the state of an earlier monitor, so announcements reach only the latest callback.
  monitor_ = std::make_shared<Monitor>(Monitor{std::move(changed), true});
  return std::make_unique<ScriptedMonitor>(lock_, monitor_);
}

std::vector<CameraDeviceInfo> ScriptedCameraSystem::listCameras() {
  std::lock_guard guard(lock_);
  ++lists_;
  std::vector<CameraDeviceInfo> list;
  // The map is ordered by id, so cameras are listed in id order, not in the order they were
  // attached.
  for (const auto& [id, device] : devices_) {
    if (device->attached) list.push_back(device->info);
  }
  return list;
}

std::expected<std::unique_ptr<Camera>, CameraError> ScriptedCameraSystem::open(const CameraDeviceInfo& info) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard guard(lock_);
    auto found = devices_.find(info.id);
    if (found == devices_.end() || !found->second->attached) {
      return std::unexpected(CameraError::camera(CameraError::deviceGone, "no such camera"));
    }
    device = found->second;
    // Opens that meet a scripted error are counted, but those of an unknown or detached device
    // have already returned.
    ++device->opens;
    if (!device->openFailures.empty()) {
      auto error = device->openFailures.front();
      device->openFailures.pop_front();
      return std::unexpected(error);
    }
  }
  return std::make_unique<ScriptedCamera>(*this, device);
}

File scriptedFile(const std::string& name, Date created, std::size_t size, std::string folder) {
  File file;
  file.entry.folder = std::move(folder);
  file.entry.name = name;
  file.entry.size = static_cast<std::int64_t>(size);
  file.entry.creationDate = created;
  file.bytes.assign(size, 'x');
  // The name at the front makes files of equal size differ: "A.JPG" at 8 bytes becomes "A.JPGxxx".
  // A size shorter than the name cuts it, so at 4 bytes names with the same first four characters
  // give equal content.
  for (std::size_t i = 0; i < size && i < name.size(); ++i) file.bytes[i] = name[i];
  return file;
}

}  // namespace kelmora::test
