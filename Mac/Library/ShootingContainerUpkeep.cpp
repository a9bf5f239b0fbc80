/*
 * Removes the folder of a staged copy and shortens a path to a label for display. Neither keeps
 * state: the removal answers by what is on disk afterwards, the label comes from the path's text
 * alone.
 */
#include <sys/stat.h>

#include <system_error>

#include "Mac/Library/ShootingContainerCopy.hpp"
#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Looks at the path itself, not at what it links to, so a dangling link counts as existing.
bool somethingExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Where a path lies on a mounted volume: the number of components before the volume's name
// (root included), or 0 when it is not under a mount root.
std::size_t volumePrefixLength(const std::vector<std::string>& parts) {
  if (parts.size() >= 2 && (parts[1] == "Volumes" || parts[1] == "mnt")) return 2;
  if (parts.size() >= 3 && parts[1] == "media") return 3;  // /media/<user>/<volume>
  if (parts.size() >= 4 && parts[1] == "run" && parts[2] == "media") return 4;
  return 0;
}

}  // namespace

bool ShootingContainerCopy::removeTransferStaging(const fs::path& at) {
  std::error_code error;
  // With the parent folder gone, a missing path would not prove that the staging folder was
  // removed.
  if (!fs::is_directory(fs::symlink_status(at.parent_path(), error))) return false;
  if (!somethingExists(at)) return true;
  if (!FileSystem::removeTree(at)) return false;
  return !somethingExists(at);
}

std::string ShootingContainerCopy::compactLabel(const std::optional<std::string>& path) {
  if (!path || path->empty()) return {};
  std::vector<std::string> parts;
  for (const auto& part : fs::path(*path)) {
    const std::string text = part.string();
    if (!text.empty()) parts.push_back(text);
  }
  if (parts.empty()) return {};
  static const std::string separator = " \u00B7 ";
  const std::string parent = parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
  const std::size_t prefix = volumePrefixLength(parts);
  // For /media/u/Disk/Jobs/Shoot the prefix is 3, the volume Disk and the parent Jobs: "Disk ·
  // Jobs". In /Volumes/Disk/Shoot the parent is the volume itself, so the label is just "Disk".
  if (prefix != 0 && parts.size() >= prefix + 2) {
    const std::string& volume = parts[prefix];
    if (parent.empty() || parent == volume) return volume;
    return volume + separator + parent;
  }
  const std::string& name = parts.back();
  if (parent.empty() || parent == parts.front()) return name;
  return parent + separator + name;
}

}  // namespace kelmora
