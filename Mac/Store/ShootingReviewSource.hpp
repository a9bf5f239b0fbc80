#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "Shared/Versions/PortableShootingReview.hpp"

namespace kelmora::ShootingStorageEngine {

// The review marks of `photoIDs` found in the review-flags file (its "photos" object), for shootings
// that come from a layout without marks of their own. Every failure is swallowed: a missing or broken
// file gives nothing, an entry that does not decode is left out. Blocking; no lock.
std::map<std::string, PortableShootingReview> reviewsByPhoto(const std::filesystem::path& file,
                                                             const std::set<std::string>& photoIDs);

}  // namespace kelmora::ShootingStorageEngine
