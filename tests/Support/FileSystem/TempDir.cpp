/*
 * Makes a uniquely named folder with mkdtemp and deletes its whole tree on destruction; a relative
 * or empty TMPDIR gives way to /tmp.
 */
#include "tests/Support/FileSystem/TempDir.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace kelmora::test {

TempDir::TempDir(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  std::filesystem::path folder = (base && base[0] == '/') ? base : "/tmp";
  std::string pattern = (folder / (std::string(prefix) + "-XXXXXX")).native();
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("TempDir: mkdtemp failed for " + pattern);
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kelmora::test
