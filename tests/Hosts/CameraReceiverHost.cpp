// A test-only host of the computer's save-to-folder side with a camera on USB, so a test can kill it
// like the application and start it again over the same application folder: the receiver listening on
// an ephemeral port of 127.0.0.1 with the camera transfer service as its camera hooks, the transfer
// ledger and session index in <state folder>, a libgphoto2 folder camera ("Directory Browse") serving
// <card folder>, and every session saving into <destination folder>. Never the application; pairing
// works as in the application.
//
//   camera_receiver_host <state folder> <card folder> <destination folder>
//                        [--kill-after-move <n> | --hold-at <n>]
//
// Prints "port <n>" on standard output once it listens, then "held <file name>" for each photo the
// ledger already holds as received, then "receipt <file name>" for each receipt once it is on disk. Runs
// until SIGTERM or SIGINT, or until the process that started it is gone. Logs go to standard error.
//
// With --kill-after-move n it kills itself (SIGKILL) at the first ledger write after the n-th download
// was moved into the destination: the photo is in place and its receipt is not yet written, the gap a
// kill can hit. Moves count from SIGUSR1 on, which it answers with "armed": a restarted host takes its
// session up again by itself and may move what an earlier run left on the card before a phone has even
// paired.
//
// With --hold-at n a download's move into the destination waits while the destination holds n files or
// more, until the host is killed or told to stop: a kill from outside then always meets the session with
// photos still to store, however fast the host ran until then.

#include <signal.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "Mac/CameraTransfer/CameraTransferService.hpp"
#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Platform/Camera/GphotoCameraSystem.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kelmora;

std::atomic<bool> stopRequested{false};
std::atomic<bool> armed{false};

void requestStop(int) {
  stopRequested = true;
}

void arm(int) {
  armed = true;
}

// The moves held back by --hold-at; let go when the host is told to stop, so that it can shut down.
struct MoveHold {
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;

  void wait() {
    std::unique_lock guard(lock);
    changed.wait(guard, [this] { return released; });
  }
  void release() {
    {
      std::lock_guard guard(lock);
      released = true;
    }
    changed.notify_all();
  }
};
MoveHold moveHold;

std::size_t filesIn(const fs::path& folder) {
  std::size_t count = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const bool modeGiven = argc == 6 && (std::string_view(argv[4]) == "--kill-after-move" ||
                                       std::string_view(argv[4]) == "--hold-at");
  if (argc != 4 && !modeGiven) {
    std::fprintf(stderr,
                 "usage: %s <state folder> <card folder> <destination folder> "
                 "[--kill-after-move <n> | --hold-at <n>]\n",
                 argv[0]);
    return 2;
  }
  // A test that dies must not leave a receiver behind.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGTERM, requestStop);
  ::signal(SIGINT, requestStop);
  ::signal(SIGUSR1, arm);
  ::signal(SIGPIPE, SIG_IGN);

  const fs::path state = argv[1];
  const fs::path card = argv[2];
  const fs::path destination = argv[3];

  if (modeGiven && std::string_view(argv[4]) == "--kill-after-move") {
    // A move into the destination is seen before it runs; the kill waits until the file is there, so a
    // claim written while the move is still on its way does not count.
    static std::atomic<int> movesLeft{std::stoi(argv[5])};
    static std::atomic<std::size_t> filesBeforeMove{0};
    static fs::path destinationFolder = destination;
    std::string ledgerFile(ShootingTransferLedger::fileName);
    ledgerFile.insert(0, 1, '/');
    FileSystemFaults::install({FileOperation::rename, 0, (destination / "").string(), 0, -1, [] {
                                 if (armed && --movesLeft == 0) filesBeforeMove = filesIn(destinationFolder);
                               }});
    FileSystemFaults::install({FileOperation::rename, 0, ledgerFile, 0, -1, [] {
                                 if (movesLeft <= 0 && filesIn(destinationFolder) > filesBeforeMove)
                                   ::raise(SIGKILL);
                               }});
  }
  if (modeGiven && std::string_view(argv[4]) == "--hold-at") {
    // Moves into the destination run one at a time on the preview queue, so no file arrives between
    // the count and the move; the main queue, which writes the receipts of the moves before, never waits.
    static const std::size_t holdAt = std::stoul(argv[5]);
    static fs::path destinationFolder = destination;
    FileSystemFaults::install({FileOperation::rename, 0, (destination / "").string(), 0, -1, [] {
                                 if (filesIn(destinationFolder) >= holdAt) moveHold.wait();
                               }});
  }

  fs::create_directories(state / "tmp");
  ShootingTransferLedger ledger(ShootingTransferLedger::Options{state / ShootingTransferLedger::fileName,
                                                                [](const std::string&) { return false; }});
  ShootingSessionIndex::Options indexOptions;
  indexOptions.directory = state;
  indexOptions.ledgerRecords = [&ledger] { return ledger.allRecords(); };
  indexOptions.isDeleted = [](const UUID&) { return false; };
  auto index = ShootingSessionIndex::make(std::move(indexOptions));

  CameraTransferService::Options options;
  options.cameras = std::make_shared<GphotoCameraSystem>(
      GphotoCameraSystem::Options{.directoryCameras = {card}, .detectUSB = false});
  options.ledger = &ledger;
  options.sessionIndex = index.get();
  options.stateDirectory = state;
  options.temporaryDirectory = state / "tmp";
  options.acquireDestination = [destination](const std::string&, const std::string&) {
    ShootingDestinationResolution resolution;
    resolution.folder = destination;
    resolution.rootPath = destination;
    resolution.release = [] {};
    return resolution;
  };
  auto camera = CameraTransferService::make(std::move(options));

  MacReceiverService::Options receiverOptions;
  receiverOptions.listenHost = "127.0.0.1";
  receiverOptions.advertise = false;
  receiverOptions.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
  receiverOptions.cameraTransfer = camera;
  auto receiver = MacReceiverService::make(std::move(receiverOptions));
  kelmora::test::AllowEveryPairing allowance(*receiver);  // nobody sits at this computer
  receiver->start();
  if (!MainQueue::runUntil([&] { return *receiver->isListening; }, std::chrono::seconds(10))) {
    std::fprintf(stderr, "camera_receiver_host: the listener did not start\n");
    return 1;
  }
  std::printf("port %u\n", static_cast<unsigned>(receiver->advertisedServicePort().value_or(0)));
  for (const auto& row : ledger.allRecords()) {
    if (row.status == ShootingPhotoTransferState::received)
      std::printf("held %s\n", row.sourceFilename.value_or("").c_str());
  }
  std::fflush(stdout);
  auto receipts = ledger.onReceiptPersisted([](const ShootingTransferRecord& row) {
    std::printf("receipt %s\n", row.sourceFilename.value_or("").c_str());
    std::fflush(stdout);
  });
  camera->startDiscovery();

  bool announcedArmed = false;
  while (!stopRequested) {
    MainQueue::runUntil([&] { return stopRequested.load() || armed != announcedArmed; },
                        std::chrono::milliseconds(200));
    if (armed && !announcedArmed) {
      announcedArmed = true;
      std::printf("armed\n");
      std::fflush(stdout);
    }
  }
  moveHold.release();
  receiver->stop();
  MainQueue::runUntilIdle();
  return 0;
}
