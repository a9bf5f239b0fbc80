#include "Mac/Versions/ShootingOriginalExportCopy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

#include "Platform/FileSystem/FileHandle.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora::ShootingOriginalExport {

namespace fs = std::filesystem;

namespace {

// The copy is handed to the disk a step at a time while the rest is copied, so its sync waits for little
// more than the last step: for 4 MB originals a run took about a tenth less than one copy then one sync.
constexpr std::size_t kWritebackStep = std::size_t{1} << 20;

CopyError writeFailed(FileSystemError error) {
  return {CopyError::Kind::writeFailed, std::string(toString(error))};
}

// Why the original at `from` could not be opened, in the terms of an export: an original that is gone (or
// cannot be looked up) is missing, a symbolic link is refused as one, anything else is the system's error.
// Only a failed open comes here, so the success path pays no look-up of its own.
CopyError openFailure(const fs::path& from, int openError) {
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) return {CopyError::Kind::sourceMissing, {}};
  if (S_ISLNK(info.st_mode)) return {CopyError::Kind::writeFailed, "The original is a symbolic link."};
  return writeFailed(fileSystemErrorFromErrno(openError));
}

// The hidden file beside the final name, created exclusively. An entry already under that fresh name is
// stale (it exists only by coincidence) and is removed, then the file created once more; the entry is
// found by the creation failing, so the common case makes no look-up of its own.
std::expected<FileHandle, FileSystemError> createTemporary(const fs::path& temporary) {
  auto target = FileSystem::createExclusive(temporary, 0666);
  if (target || target.error() != FileSystemError::exists) return target;
  if (auto removed = FileSystem::remove(temporary); !removed && removed.error() != FileSystemError::notFound)
    return std::unexpected(removed.error());
  return FileSystem::createExclusive(temporary, 0666);
}

}  // namespace

std::string temporaryCopyName(std::string_view fileName) {
  // The name only has to be unlikely to be taken (O_EXCL settles a collision), so the random bits come
  // from a generator of this thread, seeded once from the system's, not from the system per file. The
  // process ID is mixed in, as a forked child would repeat its parent's generator and an entry under a
  // taken temporary name is removed as stale.
  thread_local std::mt19937_64 random{[] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }()};
  UUID::Bytes bytes;
  const std::uint64_t high = random() ^ static_cast<std::uint64_t>(::getpid()), low = random();
  std::memcpy(bytes.data(), &high, 8);
  std::memcpy(bytes.data() + 8, &low, 8);
  std::string name;
  name.reserve(fileName.size() + 57);
  name.append(".")
      .append(fileName)
      .append(".kelmora-export-")
      .append(UUID::version4(bytes).string())
      .append(".tmp");
  return name;
}

std::expected<void, CopyError> copyOriginal(const fs::path& from, const fs::path& toDirectory,
                                            std::string_view fileName, FileSystem::FolderSync folderSync) {
  // O_NOFOLLOW refuses a link planted as the original; O_NONBLOCK keeps a FIFO in its place from holding
  // the open (fstat then refuses it), and changes nothing for the regular file read here.
  const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(openFailure(from, errno));
  FileHandle source(fd, from);
  if (!FileSystem::isSafeComponent(fileName)) {
    return std::unexpected(CopyError{CopyError::Kind::writeFailed, "The name is not one file name."});
  }
  const fs::path final = toDirectory / fileName;
  // A taken name is refused before anything is written. The never-replace move below refuses one taken
  // after this look, also while the bytes were written, so there is no second look before it.
  if (struct stat taken{}; ::lstat(final.c_str(), &taken) == 0) {
    return std::unexpected(CopyError{CopyError::Kind::destinationExists, {}});
  }
  struct stat info {};
  if (::fstat(source.fd(), &info) != 0) return std::unexpected(writeFailed(fileSystemErrorFromErrno(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(writeFailed(FileSystemError::unsupported));

  const fs::path temporary = toDirectory / temporaryCopyName(fileName);
  auto target = createTemporary(temporary);
  if (!target) return std::unexpected(writeFailed(target.error()));
  // The copy is the user's own file and gets the mode any new file of theirs gets (0666 less the umask):
  // the original in the library may be owner-only, as it was staged. The temporary name needs no folder
  // sync of its own: only the final name has to last, and the folder is synced once that is in place.
  auto written = [&]() -> std::expected<void, FileSystemError> {
    const auto handToDisk = [&](std::uint64_t) {
      target->startWriteback();
      return true;
    };
    if (auto copied = FileSystem::copyContents(source, *target, kWritebackStep, handToDisk); !copied)
      return std::unexpected(copied.error());
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    ::futimens(target->fd(), times.data());  // keeping the dates is a courtesy, not a condition
    if (auto synced = target->sync(); !synced) return synced;
    return target->close();
  }();
  if (!written) {
    // The export has failed already: the temporary it closes is removed next.
    (void)target->close();
    (void)FileSystem::remove(temporary);  // only a file this call created
    return std::unexpected(writeFailed(written.error()));
  }
  if (auto moved = FileSystem::moveNoReplace(temporary, final, folderSync); !moved) {
    // Only a file this call created, under its temporary name; the export already reports the failure.
    (void)FileSystem::remove(temporary);
    if (moved.error() == FileSystemError::exists) {
      return std::unexpected(CopyError{CopyError::Kind::destinationExists, {}});
    }
    return std::unexpected(writeFailed(moved.error()));
  }
  return {};
}

}  // namespace kelmora::ShootingOriginalExport
