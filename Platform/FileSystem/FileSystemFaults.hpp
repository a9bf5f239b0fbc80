#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace kelmora {

// The system calls of FileSystem and FileHandle that a fault can be injected into.
// `copyRange` is the kernel's in-place copy (copy_file_range): a fault there with EXDEV, EINVAL or
// ENOSYS stands for a kernel that refuses the pair of files, so the copy goes on by read and write.
// `truncate` is ftruncate, `listDirectory` each step of reading a folder's entries.
enum class FileOperation {
  open,
  read,
  write,
  fsync,
  rename,
  link,
  unlink,
  mkdir,
  copyRange,
  truncate,
  listDirectory
};

// One injected failure: the next matching calls fail with `error` instead of running.
struct FileFault {
  FileOperation operation;
  int error;                 // the errno the call reports, e.g. ENOSPC, EIO, EXDEV
  std::string pathContains;  // only calls whose path contains this text; empty matches every path
  int skip = 0;              // let this many matching calls through first
  int times = -1;            // fail this many matching calls, then stop; -1 for every call
  // Runs on the calling thread, outside the seam's lock, each time the fault strikes (before the call
  // fails, or before it runs when `error` is 0): a crash test stops the process at an exact step there.
  std::function<void()> onHit;
};

// The process-wide fault seam. The real FileSystem consults it before each of its system calls, so a
// test can make a write, fsync, rename, link or open fail with a chosen errno even when running as root.
// Thread-safe; when no fault is installed a check costs one relaxed atomic load. Tests install faults
// through ScopedFileFault (tests/Support/FileSystem) rather than calling this directly.
class FileSystemFaults {
 public:
  using Token = std::uint64_t;

  // Installs `fault`; returns the token that removes it.
  static Token install(FileFault fault);
  static void remove(Token token);

  // Returns the errno a call of `operation` on `path` must fail with, or 0 to run it. Counts the call
  // against the matching fault's skip and times.
  static int check(FileOperation operation, const std::filesystem::path& path);
};

}  // namespace kelmora
