#include "Mac/Versions/ShootingOriginalExportCopy.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "Platform/FileSystem/FileHandle.hpp"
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

// The bytes of `source` into the new file `temporary`, created exclusively, synced and closed, with the
// original's dates. The copy is the user's own file and gets the mode any new file of theirs gets (0666
// less the umask): the original in the library may be owner-only, as it was staged. The temporary name needs
// no folder sync of its own: only the final name has to last, and the move into it syncs the folder.
std::expected<void, CopyError> writeTemporary(const fs::path& from, const fs::path& temporary) {
  const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::unexpected(CopyError{CopyError::Kind::sourceMissing, {}});
    return std::unexpected(writeFailed(fileSystemErrorFromErrno(errno)));
  }
  FileHandle source(fd, from);
  struct stat info {};
  if (::fstat(source.fd(), &info) != 0) return std::unexpected(writeFailed(fileSystemErrorFromErrno(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(writeFailed(FileSystemError::unsupported));
  auto target = FileSystem::createExclusive(temporary, 0666);
  if (!target) return std::unexpected(writeFailed(target.error()));
  auto written = [&]() -> std::expected<void, FileSystemError> {
    if (auto copied = FileSystem::copyContents(source, *target); !copied)
      return std::unexpected(copied.error());
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    ::futimens(target->fd(), times.data());  // keeping the dates is a courtesy, not a condition
    if (auto synced = target->sync(); !synced) return synced;
    return target->close();
  }();
  if (!written) {
    target->close();
    (void)FileSystem::remove(temporary);  // only a file this call created
    return std::unexpected(writeFailed(written.error()));
  }
  return {};
}

}  // namespace

std::string temporaryCopyName(std::string_view fileName) {
  std::string name;
  name.reserve(fileName.size() + 57);
  name.append(".").append(fileName).append(".kelmora-export-").append(UUID::random().string()).append(".tmp");
  return name;
}

std::expected<void, CopyError> copyOriginal(const fs::path& from, const fs::path& toDirectory,
                                            std::string_view fileName, FileSystem::FolderSync folderSync) {
  std::error_code error;
  const fs::file_status source = fs::symlink_status(from, error);
  if (error || source.type() == fs::file_type::not_found)
    return std::unexpected(CopyError{CopyError::Kind::sourceMissing, {}});
  if (source.type() == fs::file_type::symlink) {
    return std::unexpected(CopyError{CopyError::Kind::writeFailed, "The original is a symbolic link."});
  }
  if (!FileSystem::isSafeComponent(fileName)) {
    return std::unexpected(CopyError{CopyError::Kind::writeFailed, "The name is not one file name."});
  }
  const fs::path final = toDirectory / fs::path(std::string(fileName));
  if (entryExists(final)) return std::unexpected(CopyError{CopyError::Kind::destinationExists, {}});

  const fs::path temporary = toDirectory / temporaryCopyName(fileName);
  auto removeTemporary = [&] { (void)FileSystem::remove(temporary); };
  if (entryExists(temporary)) {
    if (auto removed = FileSystem::remove(temporary); !removed)
      return std::unexpected(writeFailed(removed.error()));
  }
  if (auto copied = writeTemporary(from, temporary); !copied) return std::unexpected(copied.error());
  if (entryExists(final)) {
    removeTemporary();
    return std::unexpected(CopyError{CopyError::Kind::destinationExists, {}});
  }
  if (auto moved = FileSystem::moveNoReplace(temporary, final, folderSync); !moved) {
    removeTemporary();
    if (moved.error() == FileSystemError::exists) {
      return std::unexpected(CopyError{CopyError::Kind::destinationExists, {}});
    }
    return std::unexpected(writeFailed(moved.error()));
  }
  return {};
}

}  // namespace kelmora::ShootingOriginalExport
