#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kelmora {

// What cleanupContainer did.
struct ShootingSourceCleanup {
  std::int64_t removedCount = 0;  // the number of names given when the container was removed, else 0
  bool removedContainer = false;
  bool blockedByUnknownEntries = false;
  bool operator==(const ShootingSourceCleanup&) const = default;
};

// What a container holds beyond the store's own files, and its removal only when it holds nothing else.
// Stateless, blocking, any thread.
namespace ShootingStorageEngine {

// Sorted: top-level names that are not the store's own (isManagedTopLevelEntry), and "Originals/<name>"
// for entries of Originals that are neither known names nor ".DS_Store". Empty when the container cannot
// be listed.
std::vector<std::string> unknownEntries(const std::filesystem::path& root,
                                        const std::set<std::string, std::less<>>& knownNames);

// Removes the whole container when `removeRoot` is set and it holds nothing unknown; never removes
// single entries and never follows a symbolic link while deleting.
ShootingSourceCleanup cleanupContainer(const std::filesystem::path& at, const std::vector<std::string>& names,
                                       bool removeRoot);

}  // namespace ShootingStorageEngine

}  // namespace kelmora
