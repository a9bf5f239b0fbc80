#pragma once

#include <filesystem>
#include <string_view>

namespace kelmora {

// Names of the library package layout: "<name>.kelmoralibrary/library.json" and
// "<name>.kelmoralibrary/Shootings/<UUID>/".
struct KelmoraLibraryPackage {
  static constexpr std::string_view extension = "kelmoralibrary";
  static constexpr std::string_view defaultName = "Kelmora Library";
  static constexpr std::string_view manifestFileName = "library.json";
  static constexpr std::string_view shootingsFolderName = "Shootings";

  // True when the path's extension, lower-cased, is "kelmoralibrary" (so ".KelmoraLibrary" counts).
  static bool hasPackageExtension(const std::filesystem::path& path);
  // The path with its extension removed ("…/Kelmora Library.kelmoralibrary" → "…/Kelmora Library").
  static std::filesystem::path removingExtension(const std::filesystem::path& path);
  // "<folder>/Kelmora Library.kelmoralibrary".
  static std::filesystem::path defaultPackage(const std::filesystem::path& folder);
  // `path` with "." and ".." removed lexically and no trailing slash; never touches the disk.
  static std::filesystem::path standardized(const std::filesystem::path& path);
};

}  // namespace kelmora
