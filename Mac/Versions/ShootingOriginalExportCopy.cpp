#include "Mac/Versions/ShootingOriginalExportCopy.hpp"

#include <system_error>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora::ShootingOriginalExport {

namespace fs = std::filesystem;

namespace {

bool entryExists(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

CopyError writeFailed(FileSystemError error) {
  return {CopyError::Kind::writeFailed, std::string(toString(error))};
}

}  // namespace

std::string temporaryCopyName(std::string_view fileName) {
  std::string name;
  name.reserve(fileName.size() + 57);
  name.append(".").append(fileName).append(".kelmora-export-").append(UUID::random().string()).append(".tmp");
  return name;
}

std::expected<void, CopyError> copyOriginal(const fs::path& from, const fs::path& toDirectory,
                                            std::string_view fileName) {
  std::error_code error;
  const fs::file_status source = fs::symlink_status(from, error);
  if (error || source.type() == fs::file_type::not_found)
    return std::unexpected(CopyError{CopyError::Kind::sourceMissing, {}});
  if (source.type() == fs::file_type::symlink) {
    return std::unexpected(CopyError{CopyError::Kind::writeFailed, "The original is a symbolic link."});
  }
  const fs::path final = toDirectory / fs::path(std::string(fileName));
  if (entryExists(final)) return std::unexpected(CopyError{CopyError::Kind::destinationExists, {}});

  const fs::path temporary = toDirectory / temporaryCopyName(fileName);
  auto removeTemporary = [&] { (void)FileSystem::remove(temporary); };
  if (entryExists(temporary)) {
    if (auto removed = FileSystem::remove(temporary); !removed)
      return std::unexpected(writeFailed(removed.error()));
  }
  if (auto copied = FileSystem::copyNoReplace(from, temporary); !copied) {
    removeTemporary();
    if (copied.error() == FileSystemError::notFound) {
      return std::unexpected(CopyError{CopyError::Kind::sourceMissing, {}});
    }
    return std::unexpected(writeFailed(copied.error()));
  }
  if (entryExists(final)) {
    removeTemporary();
    return std::unexpected(CopyError{CopyError::Kind::destinationExists, {}});
  }
  if (auto moved = FileSystem::moveNoReplace(temporary, final); !moved) {
    removeTemporary();
    if (moved.error() == FileSystemError::exists) {
      return std::unexpected(CopyError{CopyError::Kind::destinationExists, {}});
    }
    return std::unexpected(writeFailed(moved.error()));
  }
  return {};
}

}  // namespace kelmora::ShootingOriginalExport
