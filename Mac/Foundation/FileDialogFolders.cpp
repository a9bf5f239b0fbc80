/*
 * Chooses the folder a file dialog starts in and records the folder of the last choice for each
 * purpose. startFolder() reads what remember() wrote under the same key and tests it again with
 * isFolder(), because the folder may have gone since it was stored.
 */
#include "Mac/Foundation/FileDialogFolders.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Paths/Paths.hpp"

namespace kelmora::FileDialogFolders {

namespace fs = std::filesystem;

namespace {

std::string keyOf(std::string_view purpose) {
  return "fileDialogFolder." + std::string(purpose);
}

// A relative path is refused because its meaning would change with the working folder. A failed
// lookup counts as no folder instead of throwing.
bool isFolder(const fs::path& path) {
  std::error_code error;
  return !path.empty() && path.is_absolute() && fs::is_directory(path, error);
}

}  // namespace

fs::path startFolder(Defaults& defaults, std::string_view purpose) {
  if (auto last = defaults.string(keyOf(purpose)); last && isFolder(fs::path(*last))) return fs::path(*last);
  if (const fs::path pictures = Paths::picturesDirectory(); isFolder(pictures)) return pictures;
  if (const char* home = std::getenv("HOME"); home != nullptr && isFolder(fs::path(home)))
    return fs::path(home);
  return fs::path("/");
}

void remember(Defaults& defaults, std::string_view purpose, const fs::path& chosen) {
  if (chosen.empty() || !chosen.is_absolute()) return;
  // Choosing /home/u/a.jpg stores /home/u. A file name that does not exist yet is treated the same
  // way, as long as its parent is a folder.
  const fs::path folder = isFolder(chosen) ? chosen : chosen.parent_path();
  if (!isFolder(folder)) return;
  defaults.setString(keyOf(purpose), folder.string());
}

fs::path startFolder(std::string_view purpose) {
  return startFolder(*Defaults::standard(), purpose);
}

void remember(std::string_view purpose, const fs::path& chosen) {
  remember(*Defaults::standard(), purpose, chosen);
}

}  // namespace kelmora::FileDialogFolders
