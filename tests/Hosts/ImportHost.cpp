// A test-only host of the store's file import, so a test can kill it like the application and start it
// again over the same library: the store on the given library folder (opening it records what a stopped
// import left), then one import of the source folder into the shooting, as the import card starts it.
// Never the application.
//
//   import_host <library folder> <shooting id> <source folder> [<operation> <path part> <n>]
//
// Prints "ready" once the store is open, "imported <file name>" for each photo the import recorded (its
// record is on disk by then), and "done <imported count>" when the import ended; then it ends. On SIGTERM
// or SIGINT it cancels the import (which keeps the copies already finished), waits for it and ends. With
// <operation> (open, write, fsync, rename, unlink or copyRange) it kills itself (SIGKILL) at the n-th such
// call on a path containing <path part>, before the call runs: the exact step a kill can hit.

#include <signal.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingImports.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Hosts/HostKillPoint.hpp"

namespace {

using namespace kelmora;

std::atomic<bool> stopRequested{false};

void requestStop(int) {
  stopRequested = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 7) {
    std::fprintf(stderr, "usage: %s <library> <shooting id> <source folder> [<operation> <path part> <n>]\n",
                 argv[0]);
    return 2;
  }
  // A test that dies must not leave an import behind.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGTERM, requestStop);
  ::signal(SIGINT, requestStop);

  if (argc == 7 && !testing::installHostKillPoint("import_host", argv[4], argv[5], argv[6])) return 2;
  const auto shooting = UUID::parse(argv[2]);
  if (!shooting) {
    std::fprintf(stderr, "import_host: not a shooting id: %s\n", argv[2]);
    return 2;
  }

  LiveShootingStore store({std::filesystem::path(argv[1]), std::nullopt});
  std::printf("ready\n");
  std::fflush(stdout);
  std::atomic<bool> done{false};
  std::size_t imported = 0;
  auto cancellation = store.imports().startImageImport(
      *shooting, {std::filesystem::path(argv[3])}, std::nullopt, {},
      [](const LiveShootingPhoto& photo) {
        std::printf("imported %s\n", photo.filename.c_str());
        std::fflush(stdout);
      },
      [&](const ShootingFileImportReport& report) {
        imported = report.imported.size();
        done = true;
      });
  bool cancelled = false;
  while (!done) {
    MainQueue::runUntil([&] { return done.load() || (stopRequested.load() && !cancelled); },
                        std::chrono::milliseconds(200));
    if (stopRequested && !cancelled) {
      cancellation->cancel();
      cancelled = true;
    }
  }
  std::printf("done %zu\n", imported);
  std::fflush(stdout);
  return 0;
}
