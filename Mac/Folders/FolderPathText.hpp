#pragma once

#include <filesystem>
#include <string>

namespace kelmora::FolderPathText {

// A folder's path as one text to compare: normalised, without a trailing slash (except the root).
inline std::string standardized(const std::filesystem::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Whether `path` is `folder` or lies below it, by whole components ("/a/bc" is not inside "/a/b").
inline bool isInside(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace kelmora::FolderPathText
