/*
 * Finds the build tree from the environment or the program's own location: `/b/tests/app` gives
 * `/b`. An empty variable counts as unset, and an unreadable link falls back to the current
 * directory.
 */
#include "tests/Support/Paths/BuildTree.hpp"

#include <cstdlib>

namespace kelmora::test {

std::filesystem::path buildDirectory() {
  if (const char* build = std::getenv("KELMORA_BUILD_DIR"); build != nullptr && *build != '\0') {
    return build;
  }
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : program.parent_path().parent_path();
}

}  // namespace kelmora::test
