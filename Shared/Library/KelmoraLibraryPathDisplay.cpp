/*
 * Shortens paths for display and picks which of two remembered locations to use. Both jobs
 * standardise paths first; compact then compares plain text, while resolvedURL asks the file
 * system through somethingExists.
 */
#include "Shared/Library/KelmoraLibraryPathDisplay.hpp"

#include <system_error>

#include "Shared/Library/KelmoraLibraryPackage.hpp"

namespace kelmora {
namespace {

// symlink_status doesn't follow a final link, so a link whose target is gone still counts as
// existing. The error_code overload keeps file system errors from throwing.
bool somethingExists(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::string KelmoraLibraryPathDisplay::compact(const std::filesystem::path& path,
                                               const std::filesystem::path& home) {
  const std::string p = KelmoraLibraryPackage::standardized(path).string();
  const std::string q = KelmoraLibraryPackage::standardized(home).string();
  if (p == q) return "~";
  // With home "/home/me", "/home/me/Pics" has '/' at index 8 and becomes "~/Pics"; "/home/menu"
  // has 'n' there and stays in full.
  if (!q.empty() && p.size() > q.size() && p.compare(0, q.size(), q) == 0 && p[q.size()] == '/') {
    std::string result(1, '~');
    result.append(p, q.size(), std::string::npos);
    return result;
  }
  return p;
}

std::optional<std::filesystem::path> KelmoraLibraryPathDisplay::resolvedURL(
    const std::optional<std::filesystem::path>& bookmarkURL, const std::filesystem::path& storedPath) {
  if (bookmarkURL) {
    std::filesystem::path candidate = KelmoraLibraryPackage::standardized(*bookmarkURL);
    if (somethingExists(candidate)) return candidate;
  }
  // Reached when there is no bookmark path or nothing exists at it.
  if (storedPath.empty()) return std::nullopt;
  std::filesystem::path stored = KelmoraLibraryPackage::standardized(storedPath);
  if (somethingExists(stored)) return stored;
  return std::nullopt;
}

}  // namespace kelmora
