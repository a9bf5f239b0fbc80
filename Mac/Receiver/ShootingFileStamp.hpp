#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kelmora {

// What tells that a file changed: modification time (seconds since 1970 with fraction), size, inode.
struct ShootingFileStamp {
  double modified = 0;
  std::int64_t size = 0;
  std::uint64_t inode = 0;

  // The stamp of the file at `path` from stat(2); nothing when it cannot be read. Blocking (one stat).
  static std::optional<ShootingFileStamp> read(const std::filesystem::path& path);

  friend bool operator==(const ShootingFileStamp&, const ShootingFileStamp&) = default;
};

}  // namespace kelmora
