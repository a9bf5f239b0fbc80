// A test-only host of the store's file import, so a test can kill it like the application and start it
// again over the same library: the store on the given library folder (opening it records what a stopped
// import left), then one import of the source folder into the shooting, as the import card starts it.
// Never the application.
//
//   import_host <library folder> <shooting id> <source folder> [<operation> <path part> <n>]
//   import_host <library folder> <shooting id> --delete
//
// Prints "ready" once the store is open, "imported <file name>" for each photo the import recorded (its
// record is on disk by then), and "done <imported count>" when the import ended; then it ends. On SIGTERM
// or SIGINT it cancels the import (which keeps the copies already finished), waits for it and ends. With
// <operation> (open, write, fsync, rename, unlink or copyRange) it kills itself (SIGKILL) at the n-th such
// call on a path containing <path part>, before the call runs: the exact step a kill can hit.
// With --delete it is the next start a user makes to delete the shooting: it opens the store, prints
// "listed <bytes> photos <bytes>" (its Originals folder as the shootings overview measures it, and the
// files its photos name), then "deleted" or "refused <store error>" for the removal Delete Shooting… runs.

#include <signal.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string_view>

#include "Mac/Overview/ShootingContainerSizeMeasure.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingImports.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Hosts/HostKillPoint.hpp"

namespace {

using namespace kelmora;

std::atomic<bool> stopRequested{false};

void requestStop(int) {
  stopRequested = true;
}

int deleteShooting(const std::filesystem::path& library, const UUID& shooting) {
  LiveShootingStore store({library, std::nullopt});
  const auto session = store.session(shooting);
  const auto container = store.places().shootingContainerURL(shooting);
  if (!session || !container) {
    std::printf("refused missing\n");
    return 0;
  }
  std::int64_t photoBytes = 0;
  for (const auto& photo : session->photos) {
    for (const auto& name : photo.resourceCommittedNames()) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(*container / "Originals" / name, ec);
      if (!ec) photoBytes += static_cast<std::int64_t>(size);
    }
  }
  // The overview measures off the main thread.
  std::promise<std::optional<std::int64_t>> listed;
  DispatchQueue::serial("app.kelmora.test.import-host-size").async([&] {
    listed.set_value(ShootingContainerSizeMeasure::bytes(*container / "Originals"));
  });
  std::printf("listed %lld photos %lld\n", static_cast<long long>(listed.get_future().get().value_or(0)),
              static_cast<long long>(photoBytes));
  const auto removed =
      store.contents().removeShooting(shooting, LiveShootingStore::ShootingRemoval::deleteFiles);
  if (removed) {
    std::printf("deleted\n");
  } else {
    std::printf("refused %d\n", static_cast<int>(removed.error()));
  }
  std::fflush(stdout);
  return 0;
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
  if (argc == 4 && std::string_view(argv[3]) == "--delete") return deleteShooting(argv[1], *shooting);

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
