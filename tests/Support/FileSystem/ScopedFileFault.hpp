#pragma once

#include "Platform/FileSystem/FileSystemFaults.hpp"

namespace kelmora::test {

// Makes matching file-system calls fail for the lifetime of this object, e.g.
//   ScopedFileFault full({FileOperation::fsync, ENOSPC, "settings.json"});
// Faults from several live objects apply together; the first installed that matches wins.
class ScopedFileFault {
 public:
  explicit ScopedFileFault(FileFault fault) : token_(FileSystemFaults::install(std::move(fault))) {}
  ~ScopedFileFault() { FileSystemFaults::remove(token_); }
  ScopedFileFault(const ScopedFileFault&) = delete;
  ScopedFileFault& operator=(const ScopedFileFault&) = delete;

 private:
  FileSystemFaults::Token token_;
};

}  // namespace kelmora::test
