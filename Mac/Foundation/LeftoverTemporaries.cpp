/*
 * Gathers the folders this program writes to, the config folder alone and the data and cache
 * folders with their direct children, then has each swept for stale temporaries and adds up the
 * removals.
 */
#include "Mac/Foundation/LeftoverTemporaries.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"

namespace kelmora {

namespace {

// `folder` and the folders directly inside it, never through a link.
std::vector<std::filesystem::path> withChildren(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> folders{folder};
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // is_directory follows links, so a link to a folder passes it and needs the second test to be
    // kept out.
    if (it->is_directory(error) && !it->is_symlink(error)) folders.push_back(it->path());
  }
  return folders;
}

}  // namespace

std::size_t removeLeftoverTemporaries() {
  std::vector<std::filesystem::path> folders{Paths::configDirectory()};
  for (const auto& root : {Paths::dataDirectory(), Paths::cacheDirectory()}) {
    for (auto& folder : withChildren(root)) folders.push_back(std::move(folder));
  }
  std::size_t removed = 0;
  for (const auto& folder : folders) removed += FileSystem::removeStaleTemporaries(folder);
  return removed;
}

}  // namespace kelmora
