/*
 * Resolves the folder and the path's parent to real paths, rejoins the unresolved last name, and
 * tests whether the folder's components are a proper prefix of the result. File system errors give
 * false.
 */
#include "Platform/FileSystem/PathContainment.hpp"

#include <algorithm>
#include <system_error>

namespace kelmora::PathContainment {

namespace fs = std::filesystem;

bool isInside(const fs::path& folder, const fs::path& path) {
  if (folder.empty() || path.empty() || !path.is_absolute()) return false;
  const fs::path normal = path.lexically_normal();
  fs::path name = normal.filename();
  fs::path parent = normal.parent_path();
  if (name.empty()) {  // "/x/y/" names y
    name = parent.filename();
    parent = parent.parent_path();
  }
  // The root path "/" still has an empty name after the step above, so it is rejected here.
  if (name.empty() || name == "." || name == "..") return false;
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error) return false;
  const fs::path realParent = fs::weakly_canonical(parent, error);
  if (error) return false;
  const fs::path candidate = realParent / name;
  // Component by component, so a sibling whose name merely starts with the folder's name is outside.
  auto [rootEnd, candidateAt] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  if (rootEnd != root.end()) return false;
  // Equal paths use up both ranges: for folder /a, the path /a gives false and /a/b gives true.
  return candidateAt != candidate.end();
}

}  // namespace kelmora::PathContainment
