#pragma once

#include <filesystem>
#include <optional>

#include "Shared/Viewer/ShootingFileStamp.hpp"

namespace kelmora::ShootingFileStampReader {

// The stamp of the file at `path` from stat(2) (following a symlink, as opening the file would);
// nothing when it cannot be read. Blocking (one stat); any thread.
std::optional<ShootingFileStamp> read(const std::filesystem::path& path);

}  // namespace kelmora::ShootingFileStampReader
