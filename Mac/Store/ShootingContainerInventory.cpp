#include "Mac/Store/ShootingContainerInventory.hpp"

#include <algorithm>
#include <system_error>

#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora::ShootingStorageEngine {

namespace fs = std::filesystem;

std::vector<std::string> unknownEntries(const fs::path& root,
                                        const std::set<std::string, std::less<>>& knownNames) {
  std::vector<std::string> unknown;
  std::error_code error;
  fs::directory_iterator top(root, error);
  if (error) return {};
  for (const fs::directory_iterator end; top != end; top.increment(error)) {
    if (error) break;
    if (!isManagedTopLevelEntry(top->path())) unknown.push_back(top->path().filename().string());
  }
  error.clear();
  for (fs::directory_iterator it(root / "Originals", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name != ".DS_Store" && !knownNames.contains(name)) unknown.push_back("Originals/" + name);
  }
  std::sort(unknown.begin(), unknown.end());
  return unknown;
}

ShootingSourceCleanup cleanupContainer(const fs::path& at, const std::vector<std::string>& names,
                                       bool removeRoot) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(at, error))) return {};
  if (!unknownEntries(at, {names.begin(), names.end()}).empty()) return {0, false, true};
  if (!removeRoot) return {};
  // removeTree never descends through a link; a container that is itself a link loses only the link.
  const bool isLink = fs::is_symlink(fs::symlink_status(at, error));
  const auto removed = isLink ? FileSystem::remove(at) : FileSystem::removeTree(at);
  if (!removed) return {};
  return {static_cast<std::int64_t>(names.size()), true, false};
}

}  // namespace kelmora::ShootingStorageEngine
