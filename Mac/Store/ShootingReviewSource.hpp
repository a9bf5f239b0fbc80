#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "Shared/Versions/PortableShootingReview.hpp"

namespace kelmora::ShootingStorageEngine {

// The review marks stored for `photoIDs` in the review-flags file (its "photos" map). A missing or
// malformed file gives nothing; an entry that does not decode is left out. Blocking read; any thread.
std::map<std::string, PortableShootingReview> reviewsByPhoto(const std::filesystem::path& file,
                                                             const std::set<std::string>& photoIDs);

}  // namespace kelmora::ShootingStorageEngine
