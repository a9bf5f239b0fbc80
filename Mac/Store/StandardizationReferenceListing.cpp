#include "Mac/Store/StandardizationReferenceListing.hpp"

#include <system_error>

namespace kelmora {

std::optional<std::set<UUID>> StandardizationReferenceListing::listIDs(
    const std::filesystem::path& libraryRoot) {
  namespace fs = std::filesystem;
  const fs::path folder = libraryRoot / "References";
  std::error_code error;
  const auto status = fs::symlink_status(folder, error);
  if (status.type() == fs::file_type::not_found) return std::set<UUID>{};
  if (error) return std::nullopt;
  if (!fs::is_directory(fs::status(folder, error)) || error) return std::nullopt;

  std::set<UUID> ids;
  fs::directory_iterator it(folder, error);
  if (error) return std::nullopt;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return std::nullopt;
    std::error_code entryError;
    if (!it->is_directory(entryError) || entryError) continue;
    if (auto id = UUID::parse(it->path().filename().string())) ids.insert(*id);
  }
  if (error) return std::nullopt;
  return ids;
}

}  // namespace kelmora
