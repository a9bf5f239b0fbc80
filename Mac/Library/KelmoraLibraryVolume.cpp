#include "Mac/Library/KelmoraLibraryVolume.hpp"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// statfs f_type values of file systems whose data lies on another machine.
constexpr unsigned long kNetworkMagics[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE (sshfs, gvfs and friends)
    0x5346414F,  // AFS
    0x00C36400,  // Ceph
    0x01021997,  // 9P
};

bool isNetworkType(unsigned long type) {
  for (unsigned long magic : kNetworkMagics) {
    if (type == magic) return true;
  }
  return false;
}

std::optional<int> readFlag(const fs::path& file) {
  std::ifstream in(file);
  int value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// The /sys/dev/block folder of a device number, resolved to its place under /sys/devices.
std::optional<fs::path> blockDeviceFolder(dev_t device) {
  std::error_code error;
  const fs::path link = fmt::format("/sys/dev/block/{}:{}", major(device), minor(device));
  fs::path resolved = fs::canonical(link, error);
  if (error) return std::nullopt;
  return resolved;
}

// btrfs and some others report an anonymous st_dev; the mount's source device then names the disk.
std::optional<dev_t> mountSourceDevice(const fs::path& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (error) return std::nullopt;
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  std::size_t bestLength = 0;
  std::string bestSource;
  while (std::getline(mounts, line)) {
    // "id parent major:minor root mountpoint options [optional...] - type source superoptions"
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mountPoint;
    if (!(fields >> id >> parent >> numbers >> root >> mountPoint)) continue;
    const auto dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream tail(line.substr(dash + 3));
    std::string type, source;
    tail >> type >> source;
    const std::string text = real.string();
    const bool inside =
        text == mountPoint || mountPoint == "/" ||
        (text.size() > mountPoint.size() && text.compare(0, mountPoint.size(), mountPoint) == 0 &&
         text[mountPoint.size()] == '/');
    if (inside && mountPoint.size() >= bestLength) {
      bestLength = mountPoint.size();
      bestSource = source;
    }
  }
  if (bestSource.rfind("/dev/", 0) != 0) return std::nullopt;
  struct stat info {};
  if (::stat(bestSource.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return std::nullopt;
  return info.st_rdev;
}

// Never destroyed: the thumbnail workers ask for a library's kind from the shared pool, whose threads
// may still be at work while the process exits and runs the destructors of statics.
std::mutex& kindLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::unordered_map<std::string, KelmoraLibraryVolumeKind>& kindCache() {
  static auto* cache = new std::unordered_map<std::string, KelmoraLibraryVolumeKind>;
  return *cache;
}

}  // namespace

std::optional<VolumeFacts> KelmoraLibraryVolume::facts(const fs::path& path) {
  struct statfs volume {};
  struct stat info {};
  if (::statfs(path.c_str(), &volume) != 0 || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  VolumeFacts facts{};
  facts.isLocal = !isNetworkType(static_cast<unsigned long>(volume.f_type));
  std::optional<fs::path> device = blockDeviceFolder(info.st_dev);
  if (!device) {
    if (auto source = mountSourceDevice(path)) device = blockDeviceFolder(*source);
  }
  if (!device) {
    facts.isInternal = true;
    facts.isRemovable = false;
    return facts;
  }
  std::optional<int> removable = readFlag(*device / "removable");
  if (!removable && fs::exists(*device / "partition"))
    removable = readFlag(device->parent_path() / "removable");
  if (removable) facts.isRemovable = *removable != 0;
  facts.isInternal = device->string().find("/usb") == std::string::npos;
  return facts;
}

KelmoraLibraryVolumeKind KelmoraLibraryVolume::kind(const fs::path& path) {
  const auto known = facts(path);
  return known ? classifyVolume(*known) : KelmoraLibraryVolumeKind::unknown;
}

KelmoraLibraryVolumeKind KelmoraLibraryVolume::cachedKind(const fs::path& path) {
  const std::string key = path.string();
  {
    std::lock_guard guard(kindLock());
    if (const auto it = kindCache().find(key); it != kindCache().end()) return it->second;
  }
  const KelmoraLibraryVolumeKind computed = kind(path);
  std::lock_guard guard(kindLock());
  kindCache()[key] = computed;
  return computed;
}

std::optional<KelmoraLibraryVolumeKind> KelmoraLibraryVolume::knownKind(const fs::path& path) {
  std::lock_guard guard(kindLock());
  if (const auto it = kindCache().find(path.string()); it != kindCache().end()) return it->second;
  return std::nullopt;
}

}  // namespace kelmora
