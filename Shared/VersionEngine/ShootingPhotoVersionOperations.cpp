/*
 * Resolves relative paths inside one container and moves a version's package folder to the trash.
 * A path first passes the engine's lexical check and is then walked on disk, piece by piece, for
 * symbolic links. In the move, every path check comes before the first change on disk, so a
 * refused path leaves the container as it was. After that the order is fixed: make the trash
 * parent, clear an older package, rename, then prune the emptied folders.
 */
#include "Shared/VersionEngine/ShootingPhotoVersionOperations.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"

namespace kelmora::ShootingPhotoVersionOperations {

namespace fs = std::filesystem;

namespace {

// Empty pieces are kept: "a//b" gives "a", "" and "b", and an empty path gives one empty piece.
std::vector<std::string> piecesOf(std::string_view relative) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const auto slash = relative.find('/', start);
    pieces.emplace_back(
        relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return pieces;
    start = slash + 1;
  }
}

// True when no existing component below `container` on the way to `relative` is a symbolic link.
bool walksWithoutLinks(const fs::path& container, const std::vector<std::string>& pieces) {
  fs::path current = container;
  for (const auto& piece : pieces) {
    current /= piece;
    std::error_code ec;
    // symlink_status reports on the link itself; status would follow it, and the link would go
    // unnoticed.
    const auto status = fs::symlink_status(current, ec);
    // Nothing can exist below a missing component, so the walk ends early and paths of files not
    // yet created pass.
    if (ec || status.type() == fs::file_type::not_found) return true;
    if (status.type() == fs::file_type::symlink) return false;
  }
  return true;
}

std::unexpected<ShootingVersionPackageFailure> invalidPath() {
  return std::unexpected(ShootingVersionPackageFailure{ShootingPhotoVersionError::invalidRelativePath, {}});
}

std::unexpected<ShootingVersionPackageFailure> fileFailure(std::error_code ec) {
  return std::unexpected(ShootingVersionPackageFailure{ShootingPhotoVersionError::trashFailed, ec});
}

bool isEmptyApartFromDsStore(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    if (it->path().filename() != ".DS_Store") return false;
  }
  // A failed increment turns the iterator into the end iterator and leaves the loop, so the error
  // has to be tested again here.
  return !ec;
}

void removeEmptyParents(const fs::path& moved, const fs::path& stop) {
  const fs::path stopPath = stop.lexically_normal();
  fs::path current = moved.parent_path().lexically_normal();
  while (current != stopPath) {
    // Compares whole components, not characters, so a sibling such as "VersionsOld" does not count
    // as lying below "Versions".
    const auto [stopEnd, currentAt] =
        std::mismatch(stopPath.begin(), stopPath.end(), current.begin(), current.end());
    if (stopEnd != stopPath.end()) return;  // current is not below the stop folder
    if (!isEmptyApartFromDsStore(current)) return;
    std::error_code ec;
    fs::remove(current / ".DS_Store", ec);
    // Not recursive: a folder that still holds something is kept, and the climb ends there.
    if (!fs::remove(current, ec)) return;
    current = current.parent_path();
  }
}

}  // namespace

std::optional<fs::path> resolveInside(const fs::path& container, std::string_view relative) {
  // Must come before the walk: a ".." piece would lead the walk out of the container.
  if (!ShootingPhotoVersionEngine::isSafeRelativePath(relative)) return std::nullopt;
  if (!walksWithoutLinks(container, piecesOf(relative))) return std::nullopt;
  return container / fs::path(std::string(relative));
}

bool existsInside(const fs::path& container, std::string_view relative) {
  auto url = resolveInside(container, relative);
  if (!url) return false;
  std::error_code ec;
  return fs::exists(fs::symlink_status(*url, ec));
}

std::expected<void, ShootingVersionPackageFailure> movePackageToTrash(const fs::path& container,
                                                                      const ShootingPhotoVersion& version) {
  if (version.isOriginal) return invalidPath();
  const auto package = ShootingPhotoVersionEngine::packageRelativeDirectory(version);
  if (!package || !ShootingPhotoVersionEngine::isSafeRelativePath(*package)) return invalidPath();
  // Only a version package may move: a record naming any other folder (Originals, a whole photo
  // folder) would otherwise carry it off to the trash.
  const auto pieces = piecesOf(*package);
  // "Versions/P1/<UUID>" splits into 3 pieces and passes; "Versions/P1" gives 2 and is refused.
  if (pieces.size() != 3 || pieces[0] != ShootingPhotoVersionEngine::versionsDirectoryName)
    return invalidPath();
  if (!walksWithoutLinks(container, pieces)) return invalidPath();
  const std::string destinationRelative =
      ShootingPhotoVersionEngine::trashPackageRelativePath(version.photoID, version.versionID);
  if (!ShootingPhotoVersionEngine::isSafeRelativePath(destinationRelative)) return invalidPath();
  if (!walksWithoutLinks(container, piecesOf(destinationRelative))) return invalidPath();

  const fs::path source = container / fs::path(*package);
  const fs::path destination = container / fs::path(destinationRelative);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(source, ec))) return {};
  // rename does not create folders, so "Trash/Versions/<photo>" must exist first.
  fs::create_directories(destination.parent_path(), ec);
  if (ec) return fileFailure(ec);
  // A rename onto a folder that still has content fails, so an earlier package of the same version
  // is cleared first.
  if (fs::exists(fs::symlink_status(destination, ec))) {
    fs::remove_all(destination, ec);  // never follows links
    if (ec) return fileFailure(ec);
  }
  fs::rename(source, destination, ec);
  if (ec) return fileFailure(ec);
  // The stop folder itself stays, even when its last photo folder goes.
  removeEmptyParents(source, container / ShootingPhotoVersionEngine::versionsDirectoryName);
  return {};
}

}  // namespace kelmora::ShootingPhotoVersionOperations
