// A test-only program that changes review marks through the process-wide flag store, for the tests
// that kill it while it writes and that let it quit normally with a mark still waiting for its delay.
//   review_flags_host <data folder> <n>
// With n > 0 it kills itself (SIGKILL) at the n-th write into the flag file's temporary file; with 0 it
// sets a last pick after the others and returns from main at once.
#include <csignal>
#include <cstdlib>
#include <string>

#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"
#include "Shared/Versions/PortableShootingReview.hpp"

using namespace kelmora;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  // The application's data folder is $XDG_DATA_HOME/Kelmora.
  ::setenv("XDG_DATA_HOME", argv[1], 1);
  const int dieAt = std::atoi(argv[2]);
  if (dieAt > 0) {
    FileSystemFaults::install(FileFault{FileOperation::write, 0, "shooting-photo-flags.json", dieAt - 1, 1,
                                        [] { std::raise(SIGKILL); }});
  }
  auto& flags = ShootingPhotoFlags::shared();
  for (int i = 0; i < 400; ++i) {
    const std::string id = "photo-" + std::to_string(i % 37);
    flags.setRating({id, id + "-alias"}, i % 6);
    flags.setPick({id}, i % 3 == 0);
    if (i % 5 == 0) flags.markUserDeleted({"deleted-" + std::to_string(i)});
    if (i % 7 == 0)
      flags.adoptPortable("adopted-" + std::to_string(i),
                          PortableShootingReview{true, false, 2, "red", false});
    if (i % 3 == 0) flags.flushNow();
  }
  flags.setPick({"last"}, true);  // still waiting for its delay when main returns
  return 0;
}
