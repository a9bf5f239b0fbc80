#pragma once

#include <string_view>

namespace kelmora {

// Why a file-system operation failed. Mapped from errno in one place so that callers decide on a small,
// stable set of cases instead of raw numbers.
enum class FileSystemError {
  notFound,     // ENOENT, ENOTDIR: the path or one of its folders does not exist
  exists,       // EEXIST, ENOTEMPTY: the target is taken (never-replace calls, exclusive create)
  permission,   // EACCES, EPERM, EROFS
  noSpace,      // ENOSPC, EDQUOT, EFBIG
  isDirectory,  // EISDIR: a file operation met a folder
  symlink,      // ELOOP: the last component is a symbolic link and the call refuses to follow it
  crossDevice,  // EXDEV where no copy fallback applies (folders)
  unsafeName,   // a name that is not one safe path component, or ENAMETOOLONG
  tooLarge,     // a read exceeded the caller's size limit
  unsupported,  // the operation is not available here (e.g. no Trash)
  io,           // everything else (EIO, ...)
};

// Maps an errno value to its case; unknown values become `io`.
FileSystemError fileSystemErrorFromErrno(int error) noexcept;

// The case name ("notFound", ...), for logs.
std::string_view toString(FileSystemError error) noexcept;

}  // namespace kelmora
