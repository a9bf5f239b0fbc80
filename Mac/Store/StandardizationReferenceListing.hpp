#pragma once

#include <filesystem>
#include <optional>
#include <set>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The IDs of the standardization references of a library (StandardizationReferenceLibrary's listing):
// folders named by the upper-case UUID of the readable reference.json they hold.
struct StandardizationReferenceListing {
  // The IDs found. An empty set when the folder does not exist (the library has no references); none
  // when it exists but cannot be read, so a caller never mistakes a read failure for "all deleted".
  static std::optional<std::set<UUID>> listIDs(const std::filesystem::path& libraryRoot);
};

}  // namespace kelmora
