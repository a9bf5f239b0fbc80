#pragma once

#include <cstdint>

namespace kelmora {

// What tells that a file changed: modification time (seconds since 1970 with fraction), size, inode.
// Caches name a photo's file by it (ShootingPreviewPolicy::cacheIdentity). Reading one from the disk
// is Mac/ImagePipeline's ShootingFileStampReader.
struct ShootingFileStamp {
  double modified = 0;
  std::int64_t size = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const ShootingFileStamp&, const ShootingFileStamp&) = default;
};

}  // namespace kelmora
