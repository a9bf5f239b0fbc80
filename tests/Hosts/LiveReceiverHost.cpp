// A test-only host of the computer's live side, so a test can kill it like the application and start it
// again on the same library: the receiver with the live bridge and a store on the given library folder,
// listening on an ephemeral port of 127.0.0.1. Never the application; pairing works as in the
// application (a phone derives the code from its own side of the TLS session), with every pairing
// allowed as the user at the computer would.
//
//   live_receiver_host <library folder> <staging folder> [<install>]
//
// Prints "port <n>" on standard output once it listens, then runs until SIGTERM or SIGINT, or until the
// process that started it is gone. Logs go to standard error. With <install> n it kills itself
// (SIGKILL) at the first write of a shooting.json made off the main queue (by a photo commit) once the
// n-th original has been installed: after a commit installed its original and before the record names
// it, the gap a kill can hit.

#include <signal.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"

namespace {

std::atomic<bool> stopRequested{false};

void requestStop(int) {
  stopRequested = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s <library folder> <staging folder> [<install>]\n", argv[0]);
    return 2;
  }
  // A test that dies must not leave a receiver behind.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGTERM, requestStop);
  ::signal(SIGINT, requestStop);
  ::signal(SIGPIPE, SIG_IGN);

  if (argc == 4) {
    // Counted by installs, not by writes: one write takes every commit that arrived while the one before
    // it ran, so on a busy machine a run's twenty photos went into as few as four writes, and a count of
    // writes could outlast the run. Every new photo installs its own original.
    static std::atomic<int> installsLeft{std::stoi(argv[3])};
    static std::atomic<bool> armed{false};
    kelmora::FileSystemFaults::install({kelmora::FileOperation::rename, 0, "/Originals/", 0, -1, [] {
                                          if (--installsLeft == 0) armed = true;
                                        }});
    // Joins and every other change are written on the main queue; photo commits on connection queues.
    static const std::thread::id mainThread = std::this_thread::get_id();
    kelmora::FileSystemFaults::install({kelmora::FileOperation::rename, 0, "/shooting.json", 0, -1, [] {
                                          if (armed && std::this_thread::get_id() != mainThread)
                                            ::raise(SIGKILL);
                                        }});
  }

  const std::filesystem::path library = argv[1];
  const std::filesystem::path staging = argv[2];
  kelmora::test::LiveReceiverHarness host(library, staging);
  if (!host.listening()) {
    std::fprintf(stderr, "live_receiver_host: the listener did not start\n");
    return 1;
  }
  std::printf("port %u\n", static_cast<unsigned>(host.port()));
  std::fflush(stdout);
  while (!stopRequested) {
    kelmora::MainQueue::runUntil([] { return stopRequested.load(); }, std::chrono::milliseconds(200));
  }
  return 0;
}
