/*
 * Normalises saved-file paths as text alone, without touching the disk, and derives from that form
 * the folder that history grouping uses as a key.
 */
#include "Mac/Receiver/ReceivedHistoryPath.hpp"

namespace kelmora::ReceivedHistoryPath {

namespace fs = std::filesystem;

std::string persistedFile(const fs::path& file) {
  if (file.empty()) return {};
  fs::path absolute = file.is_absolute() ? file : fs::path("/") / file;
  // The normal form keeps a trailing slash, and "/a/b/" would give "/a/b" as its parent instead of
  // "/a".
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::optional<std::string> folderPath(std::string_view path) {
  if (path.empty()) return std::nullopt;
  const std::string file = persistedFile(fs::path(path));
  if (file.empty()) return std::nullopt;
  std::string parent = fs::path(file).parent_path().string();
  if (parent.empty() || parent == "/.file" || parent.starts_with("/.file/")) return std::nullopt;
  return parent;
}

}  // namespace kelmora::ReceivedHistoryPath
