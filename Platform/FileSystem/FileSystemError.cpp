/*
 * Turns raw errno numbers into a small error enum, and that enum into text for logs. Both
 * functions are plain switches without shared state. The mapping loses detail, since several
 * numbers share one case, so the original errno cannot be recovered from the result.
 */
#include "Platform/FileSystem/FileSystemError.hpp"

#include <cerrno>

namespace kelmora {

FileSystemError fileSystemErrorFromErrno(int error) noexcept {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileSystemError::notFound;
    case EEXIST:
    case ENOTEMPTY:
      return FileSystemError::exists;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileSystemError::permission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileSystemError::noSpace;
    case EISDIR:
      return FileSystemError::isDirectory;
    case ELOOP:
      return FileSystemError::symlink;
    case EXDEV:
      return FileSystemError::crossDevice;
    case ENAMETOOLONG:
      return FileSystemError::unsafeName;
    case ENOSYS:
    case EOPNOTSUPP:
      return FileSystemError::unsupported;
    // Zero lands here too, so call this only once an operation has failed. No errno yields
    // tooLarge.
    default:
      return FileSystemError::io;
  }
}

std::string_view toString(FileSystemError error) noexcept {
  switch (error) {
    case FileSystemError::notFound:
      return "notFound";
    case FileSystemError::exists:
      return "exists";
    case FileSystemError::permission:
      return "permission";
    case FileSystemError::noSpace:
      return "noSpace";
    case FileSystemError::isDirectory:
      return "isDirectory";
    case FileSystemError::symlink:
      return "symlink";
    case FileSystemError::crossDevice:
      return "crossDevice";
    case FileSystemError::unsafeName:
      return "unsafeName";
    case FileSystemError::tooLarge:
      return "tooLarge";
    case FileSystemError::unsupported:
      return "unsupported";
    case FileSystemError::io:
      return "io";
  }
  // Reached only by a value outside the enumerators, such as a cast integer. With no default label
  // above, a compiler can warn when a new enumerator lacks its case.
  return "io";
}

}  // namespace kelmora
