// A test-only host of the computer's save-to-folder side, so a test can kill it like the application and
// start it again over the same folders: the receiver as the application makes it (inert camera hooks,
// no live shooting), listening on an ephemeral port of 127.0.0.1 and saving into the default save folder
// of the sandbox it inherits. Never the application; pairing works as in the application (a phone
// derives the code from its own side of the TLS session), with every pairing allowed as the user at the
// computer would.
//
//   folder_receiver_host [<operation> <path part> <n>]
//
// Prints "port <n>" and "folder <save folder>" on standard output once it listens, then runs until
// SIGTERM or SIGINT (then it stops the listener, lets the main queue finish and writes the defaults,
// as the application does when it quits), or until the process that started it is gone. Logs go to
// standard error. With <operation> (open, write, fsync or rename) it kills itself (SIGKILL) at the n-th
// such call on a path containing <path part>, before the call runs: the exact step a kill can hit.

#include <signal.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "Mac/Foundation/LeftoverTemporaries.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Hosts/HostKillPoint.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"

namespace {

using namespace kelmora;

std::atomic<bool> stopRequested{false};

void requestStop(int) {
  stopRequested = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1 && argc != 4) {
    std::fprintf(stderr, "usage: %s [<operation> <path part> <n>]\n", argv[0]);
    return 2;
  }
  // A test that dies must not leave a receiver behind.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGTERM, requestStop);
  ::signal(SIGINT, requestStop);
  ::signal(SIGPIPE, SIG_IGN);

  if (argc == 4 && !testing::installHostKillPoint("folder_receiver_host", argv[1], argv[2], argv[3]))
    return 2;

  // The one instance on its sandbox, as the application is once it passed its single-instance check.
  removeLeftoverTemporaries();
  MacReceiverService::Options options;
  options.listenHost = "127.0.0.1";
  options.advertise = false;
  options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
  auto service = MacReceiverService::make(std::move(options));
  test::AllowEveryPairing allowance(*service);
  service->start();
  if (!MainQueue::runUntil([&] { return *service->isListening; }, std::chrono::seconds(10))) {
    std::fprintf(stderr, "folder_receiver_host: the listener did not start\n");
    return 1;
  }
  std::printf("port %u\nfolder %s\n", static_cast<unsigned>(service->advertisedServicePort().value_or(0)),
              service->effectiveSaveDirectory->c_str());
  std::fflush(stdout);
  while (!stopRequested) {
    MainQueue::runUntil([] { return stopRequested.load(); }, std::chrono::milliseconds(200));
  }
  service->stop();
  MainQueue::runUntilIdle();
  service.reset();
  MainQueue::runUntilIdle();
  Defaults::closeAllDomains();
  return 0;
}
