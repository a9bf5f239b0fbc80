#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kelmora::ShootingContainerSizeMeasure {

// The sum of the logical lengths of the regular files in the folder's tree, hidden files included. No
// folder counts as a package here (every folder is walked), and symbolic links count nothing and are
// never followed inside the tree; the folder itself may be reached through one. Items that cannot be
// read are passed over. None on the main thread (without touching the disk) and when `folder` is not
// a folder. Blocking.
std::optional<std::int64_t> bytes(const std::filesystem::path& folder);

}  // namespace kelmora::ShootingContainerSizeMeasure
