#include "Mac/LiveShooting/LiveShootingDurableInstall.hpp"

#include <sys/stat.h>

#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora::LiveShootingDurableInstall {

namespace fs = std::filesystem;

std::string_view rawValue(Method method) {
  return method == Method::moved ? "moved" : "copied";
}

std::expected<Method, FileSystemError> install(const fs::path& from, const fs::path& to) {
  struct stat destination {};
  if (::lstat(to.c_str(), &destination) == 0) return std::unexpected(FileSystemError::exists);
  struct stat source {};
  const bool knowsSource = ::lstat(from.c_str(), &source) == 0;

  auto moved = FileSystem::moveNoReplace(from, to);
  if (moved) {
    // The never-replace move copies by itself across file systems; the inode tells which happened.
    struct stat placed {};
    const bool sameFile = knowsSource && ::lstat(to.c_str(), &placed) == 0 &&
                          placed.st_dev == source.st_dev && placed.st_ino == source.st_ino;
    return sameFile ? Method::moved : Method::copied;
  }
  // Something took the name meanwhile: never fall back to a copy over it.
  if (moved.error() == FileSystemError::exists) return std::unexpected(moved.error());
  if (auto copied = FileSystem::copyNoReplace(from, to); !copied) return std::unexpected(copied.error());
  (void)FileSystem::remove(from);
  return Method::copied;
}

}  // namespace kelmora::LiveShootingDurableInstall
