#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelmora {

// Short forms of library paths for headers and a choice between a bookmark's path and a stored one.
struct KelmoraLibraryPathDisplay {
  // "~" for the home folder itself, "~/rest" below it, the standardised path otherwise. A sibling whose
  // name merely begins with the home folder's name is shown in full. Never touches the disk.
  static std::string compact(const std::filesystem::path& path, const std::filesystem::path& home);

  // The standardised bookmark path when something exists there, else the standardised stored path when
  // something exists there, else nothing. Runs two existence tests at most (may block on a slow volume).
  static std::optional<std::filesystem::path> resolvedURL(
      const std::optional<std::filesystem::path>& bookmarkURL, const std::filesystem::path& storedPath);
};

}  // namespace kelmora
