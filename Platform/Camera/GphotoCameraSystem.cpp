#include "Platform/Camera/GphotoCameraSystem.hpp"

#include <fcntl.h>
#include <gphoto2/gphoto2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "Platform/Camera/UdevDeviceMonitor.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"

namespace kelmora {
namespace {

// libgphoto2 loads and unloads its camera and port drivers through libltdl, whose handle list and
// init count are process-wide and unguarded: two camera systems (the transfer service's poll and the
// workspace's browser) listing at once freed a driver handle under each other. Every call that may
// open or close a driver takes this one lock, whichever system or camera makes it.
std::recursive_mutex& driverLock() {
  static std::recursive_mutex lock;
  return lock;
}

constexpr std::string_view kDirectoryModel = "Directory Browse";
constexpr std::string_view kDirectoryPortPrefix = "disk:";

// One table from libgphoto2's results to ours, so the service's classification (transient, access
// restriction, already open) reads the codes it was written for.
struct ResultMapping {
  int result;
  CameraError::Code code;
  std::string_view text;
};
constexpr ResultMapping kResultTable[] = {
    {GP_ERROR_TIMEOUT, CameraError::timedOut, "the camera did not answer in time"},
    {GP_ERROR_CAMERA_BUSY, CameraError::deviceBusy, "the camera is busy"},
    {GP_ERROR_IO, CameraError::generalFailure, "communication with the camera failed"},
    {GP_ERROR_IO_READ, CameraError::generalFailure, "reading from the camera failed"},
    {GP_ERROR_IO_WRITE, CameraError::generalFailure, "writing to the camera failed"},
    {GP_ERROR_IO_UPDATE, CameraError::generalFailure, "communication with the camera failed"},
    {GP_ERROR_IO_USB_CLEAR_HALT, CameraError::generalFailure, "the USB link stalled"},
    {GP_ERROR_CORRUPTED_DATA, CameraError::generalFailure, "the camera sent corrupted data"},
    {GP_ERROR_IO_USB_FIND, CameraError::deviceGone, "the camera is no longer attached"},
    {GP_ERROR_IO_USB_CLAIM, CameraError::heldByOtherProgram,
     "another program holds the camera (a desktop volume monitor such as gvfs-gphoto2); close it or "
     "unmount the camera there"},
    // libgphoto2 cannot lock the port: another process (a file manager, a photo importer) has it.
    {GP_ERROR_IO_LOCK, CameraError::heldByOtherProgram,
     "another program has the camera locked (a file manager or photo importer); close it there"},
    {GP_ERROR_FILE_NOT_FOUND, CameraError::unsupportedFile, "the file is not on the camera"},
    {GP_ERROR_DIRECTORY_NOT_FOUND, CameraError::unsupportedFile, "the folder is not on the camera"},
    {GP_ERROR_MODEL_NOT_FOUND, CameraError::openFailed, "no driver knows this camera"},
    {GP_ERROR_UNKNOWN_PORT, CameraError::openFailed, "the camera's port is unknown"},
    {GP_ERROR_IO_INIT, CameraError::openFailed, "the camera's port could not be opened"},
    {GP_ERROR_IO_SUPPORTED_USB, CameraError::openFailed, "USB is not supported here"},
    {GP_ERROR_LIBRARY, CameraError::openFailed, "the camera driver could not be loaded"},
    {GP_ERROR_CAMERA_ERROR, CameraError::generalFailure, "the camera reported an error"},
};

std::string joinCameraPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string readSysfsLine(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::string line;
  std::getline(stream, line);
  return line;
}

// The USB product name and identifiers of "usb:BBB,DDD" from sysfs (libgphoto2 gives only the model).
void fillUSBFacts(CameraDeviceInfo& device) {
  unsigned bus = 0, address = 0;
  if (std::sscanf(device.port.c_str(), "usb:%u,%u", &bus, &address) != 2) return;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/bus/usb/devices", error)) {
    const auto busText = readSysfsLine(entry.path() / "busnum");
    const auto addressText = readSysfsLine(entry.path() / "devnum");
    if (busText.empty() || addressText.empty()) continue;
    if (std::strtoul(busText.c_str(), nullptr, 10) != bus ||
        std::strtoul(addressText.c_str(), nullptr, 10) != address) {
      continue;
    }
    device.productKind = readSysfsLine(entry.path() / "product");
    const auto vendor = readSysfsLine(entry.path() / "idVendor");
    const auto product = readSysfsLine(entry.path() / "idProduct");
    if (!vendor.empty()) device.usbVendorID = std::strtol(vendor.c_str(), nullptr, 16);
    if (!product.empty()) device.usbProductID = std::strtol(product.c_str(), nullptr, 16);
    return;
  }
}

struct ListDeleter {
  void operator()(CameraList* list) const { gp_list_free(list); }
};
using ListPtr = std::unique_ptr<CameraList, ListDeleter>;

ListPtr newList() {
  CameraList* list = nullptr;
  gp_list_new(&list);
  return ListPtr(list);
}

class GphotoCamera final : public kelmora::Camera {
 public:
  GphotoCamera(CameraDeviceInfo device, ::Camera* camera, GPContext* context, bool sendsEvents,
               std::optional<std::filesystem::path> folderRoot)
      : device_(std::move(device)),
        camera_(camera),
        context_(context),
        sendsEvents_(sendsEvents),
        folderRoot_(std::move(folderRoot)) {}

  ~GphotoCamera() override {
    const std::lock_guard guard(driverLock());
    gp_camera_exit(camera_, context_);
    gp_camera_unref(camera_);
    gp_context_unref(context_);
  }

  const CameraDeviceInfo& device() const override { return device_; }

  std::expected<std::vector<CameraFileEntry>, CameraError> listFiles() override {
    // libgphoto2 keeps the listing it read; a re-list must see what arrived since.
    gp_filesystem_reset(camera_->fs);
    std::vector<CameraFileEntry> files;
    if (auto walked = walk("/", files, 0); !walked) return std::unexpected(walked.error());
    return files;
  }

  std::expected<void, CameraError> download(const CameraFileEntry& file,
                                            const std::filesystem::path& target) override {
    if (auto copied = copyFromFolder(file, target)) return *copied;
    // Into memory first: a file handle given to libgphoto2 would leave whose job closing it is unclear.
    CameraFile* data = nullptr;
    gp_file_new(&data);
    std::unique_ptr<CameraFile, int (*)(CameraFile*)> holder(data, gp_file_unref);
    const int result = gp_camera_file_get(camera_, file.folder.c_str(), file.name.c_str(),
                                          GP_FILE_TYPE_NORMAL, data, context_);
    if (result < GP_OK) return std::unexpected(GphotoCameraSystem::mapGphotoResult(result, "download"));
    const char* bytes = nullptr;
    unsigned long size = 0;
    gp_file_get_data_and_size(data, &bytes, &size);
    auto handle = FileSystem::createExclusive(target, 0644);
    if (!handle) return std::unexpected(posixError(handle.error(), "creating the download file"));
    auto written = handle->write(std::string_view(bytes ? bytes : "", size));
    if (written) written = handle->sync();
    if (!written) {
      // The download has failed and says so; its partial file goes. One that cannot be removed is
      // removed again by the caller, and its temporary name is never handed out again.
      (void)handle->close();
      (void)FileSystem::remove(target);
      return std::unexpected(posixError(written.error(), "writing the download file"));
    }
    // Its data is synced above; the close can lose nothing of it.
    (void)handle->close();
    return {};
  }

  std::expected<std::vector<CameraEvent>, CameraError> pollEvents(std::chrono::milliseconds wait) override {
    std::vector<CameraEvent> events;
    if (!sendsEvents_) return events;
    CameraEventType type = GP_EVENT_UNKNOWN;
    void* eventData = nullptr;
    const int result =
        gp_camera_wait_for_event(camera_, static_cast<int>(wait.count()), &type, &eventData, context_);
    std::unique_ptr<void, void (*)(void*)> owned(eventData, std::free);
    if (result == GP_ERROR_IO_USB_FIND || result == GP_ERROR_IO) {
      events.push_back(CameraGoneEvent{});
      return events;
    }
    if (result < GP_OK) return std::unexpected(GphotoCameraSystem::mapGphotoResult(result, "events"));
    if (type == GP_EVENT_FILE_ADDED && eventData) {
      const auto* path = static_cast<const CameraFilePath*>(eventData);
      events.push_back(CameraFileAddedEvent{path->folder, path->name});
    }
    return events;
  }

 private:
  static CameraError posixError(FileSystemError error, std::string_view what) {
    int code = EIO;
    if (error == FileSystemError::noSpace) code = ENOSPC;
    if (error == FileSystemError::exists) code = EEXIST;
    if (error == FileSystemError::permission) code = EACCES;
    if (error == FileSystemError::notFound) code = ENOENT;
    return CameraError::posix(code, std::string(what) + ": " + std::string(toString(error)));
  }

  // A folder served as a camera holds its files as they are: the kernel copies one straight into
  // `target` (copy_file_range, as the import copies), where libgphoto2 would read all of it into memory
  // first and this process would write it out again. Nothing when the file cannot be opened as a
  // regular file here: libgphoto2 then reads it, and says why it cannot.
  std::optional<std::expected<void, CameraError>> copyFromFolder(const CameraFileEntry& file,
                                                                 const std::filesystem::path& target) {
    if (!folderRoot_ || file.name.empty() || file.name.find('/') != std::string::npos) return std::nullopt;
    const auto source = *folderRoot_ / std::filesystem::path(file.folder).relative_path() / file.name;
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    FileHandle from(fd, source);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    auto handle = FileSystem::createExclusive(target, 0644);
    if (!handle) return std::unexpected(posixError(handle.error(), "creating the download file"));
    auto copied = FileSystem::copyContents(from, *handle);
    std::expected<void, FileSystemError> written;
    if (!copied) written = std::unexpected(copied.error());
    if (written) written = handle->sync();
    if (!written) {
      // The download has failed and says so; its partial file goes. One that cannot be removed is
      // removed again by the caller, and its temporary name is never handed out again.
      (void)handle->close();
      (void)FileSystem::remove(target);
      return std::unexpected(posixError(written.error(), "writing the download file"));
    }
    // Its data is synced above; the close can lose nothing of it.
    (void)handle->close();
    return std::expected<void, CameraError>{};
  }

  std::expected<void, CameraError> walk(const std::string& folder, std::vector<CameraFileEntry>& files,
                                        int depth) {
    if (depth > 16) return {};  // a device that reports a folder inside itself
    auto names = newList();
    int result = gp_camera_folder_list_files(camera_, folder.c_str(), names.get(), context_);
    if (result < GP_OK) return std::unexpected(GphotoCameraSystem::mapGphotoResult(result, "listing files"));
    for (int i = 0; i < gp_list_count(names.get()); ++i) {
      const char* name = nullptr;
      gp_list_get_name(names.get(), i, &name);
      CameraFileEntry entry;
      entry.folder = folder;
      entry.name = name ? name : "";
      CameraFileInfo info{};
      if (gp_camera_file_get_info(camera_, folder.c_str(), entry.name.c_str(), &info, context_) >= GP_OK) {
        if (info.file.fields & GP_FILE_INFO_SIZE) entry.size = static_cast<std::int64_t>(info.file.size);
        if ((info.file.fields & GP_FILE_INFO_TYPE) && info.file.type[0] != '\0')
          entry.mimeType = info.file.type;
        if ((info.file.fields & GP_FILE_INFO_MTIME) && info.file.mtime > 0) {
          entry.creationDate = Date::fromSecondsSince1970(static_cast<double>(info.file.mtime));
        }
      }
      files.push_back(std::move(entry));
    }
    auto folders = newList();
    result = gp_camera_folder_list_folders(camera_, folder.c_str(), folders.get(), context_);
    if (result < GP_OK)
      return std::unexpected(GphotoCameraSystem::mapGphotoResult(result, "listing folders"));
    for (int i = 0; i < gp_list_count(folders.get()); ++i) {
      const char* name = nullptr;
      gp_list_get_name(folders.get(), i, &name);
      if (!name || std::string_view(name).empty()) continue;
      if (auto walked = walk(joinCameraPath(folder, name), files, depth + 1); !walked) return walked;
    }
    return {};
  }

  CameraDeviceInfo device_;
  ::Camera* camera_;
  GPContext* context_;
  bool sendsEvents_;
  std::optional<std::filesystem::path> folderRoot_;  // the folder a "Directory Browse" camera serves
};

}  // namespace

struct GphotoCameraSystem::Impl {
  Options options;
  CameraAbilitiesList* abilities = nullptr;  // loaded slowly and once, under `driverLock()`
  GPPortInfoList* ports = nullptr;

  ~Impl() {
    const std::lock_guard guard(driverLock());
    if (abilities) gp_abilities_list_free(abilities);
    if (ports) gp_port_info_list_free(ports);
  }

  bool loadUnlocked(GPContext* context) {
    if (!abilities) {
      gp_abilities_list_new(&abilities);
      if (gp_abilities_list_load(abilities, context) < GP_OK) return false;
    }
    if (!ports) {
      gp_port_info_list_new(&ports);
      if (gp_port_info_list_load(ports) < GP_OK) return false;
    }
    return true;
  }
};

GphotoCameraSystem::GphotoCameraSystem(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

GphotoCameraSystem::~GphotoCameraSystem() = default;

CameraDeviceInfo GphotoCameraSystem::directoryCamera(const std::filesystem::path& folder) {
  CameraDeviceInfo device;
  device.port = std::string(kDirectoryPortPrefix) + folder.string();
  device.id = device.port;
  device.name = std::string(kDirectoryModel);
  return device;
}

CameraError GphotoCameraSystem::mapGphotoResult(int result, std::string_view context) {
  for (const auto& mapping : kResultTable) {
    if (mapping.result == result) {
      return CameraError::camera(mapping.code, std::string(context) + ": " + std::string(mapping.text));
    }
  }
  return CameraError::camera(CameraError::generalFailure,
                             std::string(context) + ": " + gp_result_as_string(result));
}

std::vector<CameraDeviceInfo> GphotoCameraSystem::listCameras() {
  std::vector<CameraDeviceInfo> devices;
  if (impl_->options.detectUSB) {
    GPContext* context = gp_context_new();
    const std::lock_guard guard(driverLock());
    auto found = newList();
    if (impl_->loadUnlocked(context) && gp_camera_autodetect(found.get(), context) >= GP_OK) {
      for (int i = 0; i < gp_list_count(found.get()); ++i) {
        const char* model = nullptr;
        const char* port = nullptr;
        gp_list_get_name(found.get(), i, &model);
        gp_list_get_value(found.get(), i, &port);
        if (!model || !port || !std::string_view(port).starts_with("usb:")) continue;
        CameraDeviceInfo device;
        device.name = model;
        device.port = port;
        device.id = port;
        fillUSBFacts(device);
        devices.push_back(std::move(device));
      }
    }
    gp_context_unref(context);
  }
  for (const auto& folder : impl_->options.directoryCameras) devices.push_back(directoryCamera(folder));
  return devices;
}

std::expected<std::unique_ptr<Camera>, CameraError> GphotoCameraSystem::open(const CameraDeviceInfo& device) {
  GPContext* context = gp_context_new();
  ::Camera* camera = nullptr;
  auto fail = [&](int result, std::string_view what) {  // under the caller's `driverLock()`
    if (camera) gp_camera_unref(camera);
    gp_context_unref(context);
    return std::unexpected(mapGphotoResult(result, what));
  };
  const bool directory = device.port.starts_with(kDirectoryPortPrefix);
  // Held to the end: opening the camera loads its driver and its port's.
  const std::lock_guard guard(driverLock());
  if (!impl_->loadUnlocked(context)) return fail(GP_ERROR_LIBRARY, "loading camera drivers");
  gp_camera_new(&camera);
  const int model = gp_abilities_list_lookup_model(impl_->abilities, device.name.c_str());
  if (model < GP_OK) return fail(model, "finding the driver");
  CameraAbilities abilities;
  gp_abilities_list_get_abilities(impl_->abilities, model, &abilities);
  gp_camera_set_abilities(camera, abilities);
  const int port = gp_port_info_list_lookup_path(impl_->ports, device.port.c_str());
  if (port < GP_OK) return fail(port, "finding the port");
  GPPortInfo info;
  gp_port_info_list_get_info(impl_->ports, port, &info);
  gp_camera_set_port_info(camera, info);
  if (const int result = gp_camera_init(camera, context); result < GP_OK)
    return fail(result, "opening the camera");
  if (!directory) {
    // A phone that is locked or has not trusted this computer shows no storage.
    CameraStorageInformation* storages = nullptr;
    int count = 0;
    if (gp_camera_get_storageinfo(camera, &storages, &count, context) >= GP_OK) {
      std::free(storages);
      if (count == 0) {
        gp_camera_exit(camera, context);
        gp_camera_unref(camera);
        gp_context_unref(context);
        return std::unexpected(CameraError::camera(CameraError::accessRestricted,
                                                   "the device shows no storage until it is unlocked"));
      }
    }
  }
  std::optional<std::filesystem::path> folderRoot;
  if (directory) folderRoot = device.port.substr(kDirectoryPortPrefix.size());
  return std::make_unique<GphotoCamera>(device, camera, context, !directory, std::move(folderRoot));
}

std::unique_ptr<CameraDeviceMonitor> GphotoCameraSystem::monitorDevices(std::function<void()> changed) {
  if (!impl_->options.detectUSB) return nullptr;
  auto monitor = UdevDeviceMonitor::open(std::move(changed), {impl_->options.udevRuntimeDirectory});
  if (!monitor) {
    Logger("app.kelmora", "camera")
        .notice("USB attachments are looked for every few seconds: " + monitor.error());
    return nullptr;
  }
  return std::move(*monitor);
}

}  // namespace kelmora
