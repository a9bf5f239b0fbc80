/*
 * Derives what a finished run shows from its counts and output paths. headline picks the kind of
 * message and fills in just the counts that kind carries. folderLine reduces the paths to their
 * distinct parent folders and gives a text and full path only when a single folder is left.
 */
#include "Shared/Conversion/ImageConvertFooterResult.hpp"

#include <algorithm>
#include <filesystem>

namespace kelmora {

std::vector<std::string> ImageConvertFooterResult::uniqueParentPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  for (const auto& path : paths) {
    // Normalising first lets "/a/b/../c/x.jpg" and "/a/c/y.jpg" count as one folder. It works on
    // the text alone, so symbolic links are not resolved.
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    std::filesystem::path folder = p.parent_path();
    if (!folder.has_relative_path() && folder.has_root_path()) folder = folder.root_path();
    std::string parent = folder.string();
    if (parent.size() > 1 && parent.back() == '/') parent.resize(parent.size() - 1);
    if (std::find(folders.begin(), folders.end(), parent) == folders.end()) folders.push_back(parent);
  }
  return folders;
}

std::string ImageConvertFooterResult::displayPath(const std::string& path) {
  const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
  std::vector<std::string> parts;
  for (const auto& part : normal) {
    const std::string text = part.string();
    // Iterating a path yields the root as "/" and a trailing slash as an empty part; neither is a
    // folder name.
    if (text.empty() || text == "/") continue;
    parts.push_back(text);
  }
  // Only a leading "Volumes" goes: "/Volumes/Disk/Out" is shown as "Disk › Out".
  if (!parts.empty() && parts.front() == "Volumes") parts.erase(parts.begin());
  // "/Volumes" and "/" end here; the first shows "Volumes", the second "/".
  if (parts.empty()) {
    std::filesystem::path own(path);
    while (own.has_relative_path() && own.filename().empty()) own = own.parent_path();
    const std::string last = own.filename().string();
    return last.empty() ? own.root_path().string() : last;
  }
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += " \u203a ";
    joined += parts[i];
  }
  return joined;
}

ImageConvertFooterResult::Headline ImageConvertFooterResult::headline() const {
  using K = Headline::Kind;
  if (cancelled) return {K::cancelled, succeeded, 0, 0};
  if (failed != 0) {
    // Headline takes succeeded, total, failed in that order, so 3 successes and 2 failures of 5
    // give 3, 5, 2.
    if (failed > 0 && succeeded > 0) return {K::partial, succeeded, total, failed};
    return {K::failed, 0, 0, 0};
  }
  if (succeeded > 0 && succeeded == total) return {K::success, succeeded, 0, 0};
  // Also the result without failures when succeeded is 0 or differs from total.
  return {K::failed, 0, 0, 0};
}

ImageConvertFooterResult::FolderLine ImageConvertFooterResult::folderLine() const {
  const auto folders = uniqueParentPaths(outputPaths);
  if (folders.empty()) return {FolderLine::Kind::none, {}, {}};
  if (folders.size() > 1) return {FolderLine::Kind::multiple, {}, {}};
  return {FolderLine::Kind::single, displayPath(folders.front()), folders.front()};
}

}  // namespace kelmora
