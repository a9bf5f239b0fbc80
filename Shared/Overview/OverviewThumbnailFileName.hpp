#pragma once

#include <string>
#include <string_view>

namespace kelmora::ShootingStorageEngine {

inline constexpr std::size_t kOverviewThumbnailBaseLimit = 72;

// The file name of a photo's overview thumbnail: the photo ID with every character that is not a
// Unicode letter, mark or digit, "-" or "_" replaced by "_", cut to 72 characters ("photo" when
// empty), then "-", the FNV-1a 32-bit hash of the ID's UTF-8 bytes in lower-case hex, and ".jpg". The
// hash keeps apart IDs that clean up alike. Always one safe path component. Pure.
std::string overviewThumbnailFileName(std::string_view photoID);

}  // namespace kelmora::ShootingStorageEngine
