#include "Shared/Conversion/ImageConvertFooterResult.hpp"

#include <algorithm>
#include <filesystem>

namespace kelmora {

std::vector<std::string> ImageConvertFooterResult::uniqueParentPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  for (const auto& path : paths) {
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    std::filesystem::path folder = p.parent_path();
    if (!folder.has_relative_path() && folder.has_root_path()) folder = folder.root_path();
    std::string parent = folder.string();
    if (parent.size() > 1 && parent.back() == '/') parent.resize(parent.size() - 1);
    if (std::find(folders.begin(), folders.end(), parent) == folders.end()) folders.push_back(parent);
  }
  return folders;
}

}  // namespace kelmora
