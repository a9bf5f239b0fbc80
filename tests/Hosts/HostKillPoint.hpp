#pragma once

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Platform/FileSystem/FileSystemFaults.hpp"

// The crash hosts' own kill point: SIGKILL at the n-th call of a file operation (open, write, fsync,
// rename, unlink or copyRange) on a path containing a part, before the call runs, so a test can hit the
// exact step a kill can land on. Header-only, shared by the hosts.
namespace kelmora::testing {

// Installs the kill point named by the three arguments; false (with a line on standard error naming
// `host`) when the operation is unknown or n is below 1.
inline bool installHostKillPoint(const char* host, const char* operation, const char* pathPart,
                                 const char* nth) {
  static const std::map<std::string, FileOperation> operations{
      {"open", FileOperation::open},     {"write", FileOperation::write},
      {"fsync", FileOperation::fsync},   {"rename", FileOperation::rename},
      {"unlink", FileOperation::unlink}, {"copyRange", FileOperation::copyRange}};
  const auto found = operations.find(operation);
  const int n = std::atoi(nth);
  if (found == operations.end() || n < 1) {
    std::fprintf(stderr, "%s: unknown kill point %s %s %s\n", host, operation, pathPart, nth);
    return false;
  }
  FileSystemFaults::install({found->second, 0, pathPart, n - 1, 1, [] { ::raise(SIGKILL); }});
  return true;
}

}  // namespace kelmora::testing
