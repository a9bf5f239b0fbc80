#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace kelmora {

// What tells one version of a file from the next: device, inode, size, and modification and change
// times in nanoseconds (an atomic write is a new inode). None when the file cannot be examined.
using ShootingFileIdentity = std::array<std::int64_t, 5>;

inline std::optional<ShootingFileIdentity> shootingFileIdentity(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto nanoseconds = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return ShootingFileIdentity{static_cast<std::int64_t>(info.st_dev), static_cast<std::int64_t>(info.st_ino),
                              static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim),
                              nanoseconds(info.st_ctim)};
}

}  // namespace kelmora
