#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "Shared/Versions/ShootingPhotoVersion.hpp"
#include "Shared/Versions/ShootingPhotoVersionError.hpp"

namespace kelmora {

// Why a package move failed: `invalidRelativePath` before the disk was touched, or `trashFailed`
// with the file system's error.
struct ShootingVersionPackageFailure {
  ShootingPhotoVersionError error = ShootingPhotoVersionError::trashFailed;
  std::error_code fileError;
  bool operator==(const ShootingVersionPackageFailure&) const = default;
};

// The version files on disk, inside one shooting container. Blocking, synchronous, no lock of its own
// (the store calls it under its lock). Paths read from shooting files are never trusted to stay inside
// the container: a symbolic link anywhere on the way is refused.
namespace ShootingPhotoVersionOperations {

// Moves the derived version's package folder, "Versions/<photo>/<UUID>", to "Trash/Versions/<photo>/
// <UUID>", replacing a package already there, then removes the folders under "Versions" the move left
// empty (a lone ".DS_Store" does not count). invalidRelativePath for an Original, and for a package
// path that is not exactly one version package under "Versions" or that passes a symbolic link. A
// package that is already gone is no error and touches nothing.
std::expected<void, ShootingVersionPackageFailure> movePackageToTrash(const std::filesystem::path& container,
                                                                      const ShootingPhotoVersion& version);

// `container` / `relativePath` when the path is safe and none of its components that exist is a
// symbolic link, so the result cannot lead outside the container; the file need not exist.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& container,
                                                   std::string_view relativePath);
// resolveInside and a regular file (or folder) exists there.
bool existsInside(const std::filesystem::path& container, std::string_view relativePath);

}  // namespace ShootingPhotoVersionOperations
}  // namespace kelmora
