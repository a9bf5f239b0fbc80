#include "Mac/Overview/ShootingContainerSizeMeasure.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora::ShootingContainerSizeMeasure {

namespace {

// Adds the regular files below the open folder `fd` (which it closes). Opening every child with
// O_NOFOLLOW keeps a link swapped in during the walk from leading out of the tree.
void sumFolder(int fd, std::int64_t& total) {
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode)) {
      total += static_cast<std::int64_t>(info.st_size);
    } else if (S_ISDIR(info.st_mode)) {
      const int child =
          ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) sumFolder(child, total);
    }
  }
  ::closedir(folder);
}

}  // namespace

std::optional<std::int64_t> bytes(const std::filesystem::path& folder) {
  if (DispatchQueue::main().isCurrent()) return std::nullopt;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::int64_t total = 0;
  sumFolder(fd, total);
  return total;
}

}  // namespace kelmora::ShootingContainerSizeMeasure
