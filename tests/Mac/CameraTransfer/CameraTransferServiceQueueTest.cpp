// Guards the download queue and the commit against lost or doubled photos: one download runs at a
// time, the oldest eligible first (a photo waiting for its retry holds up no other), a failing download is
// retried on the 0.5/1/2 s backoff and then reported (a camera gone for a moment spends no retry), a full
// disk leaves no half file and no receipt, a file that never verifies ends as failed instead of being
// fetched for ever, a file that appeared under the chosen name is kept beside the photo, a photo whose
// commit was stopped after its move (the application killed before the receipt) is taken up instead of
// stored a second time (a FIFO under its name is kept and never waited on), an unavailable destination
// waits and tries again, and a file without a name is never counted or fetched.

#include "Mac/CameraTransfer/CameraTransferService.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Shared/SaveToFolder/KelmoraPhotoIdentity.hpp"
#include "tests/Support/Camera/CameraTransferHarness.hpp"
#include "tests/Support/Camera/ScriptedCamera.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using test::scriptedFile;
using State = USBTransferState;

class CameraTransferQueueTest : public ::testing::Test {
 protected:
  std::shared_ptr<test::ScriptedCameraSystem> cameras = std::make_shared<test::ScriptedCameraSystem>();
  test::CameraTransferHarness harness{cameras};
  const Date start = Date::now();
  const CameraDeviceInfo device = test::scriptedCameraDevice();

  void beginWithCamera(std::optional<std::string> prefix = std::nullopt,
                       std::optional<std::string> subfolder = std::nullopt) {
    cameras->attach(device, {});
    harness.service->begin(harness.wire(start, std::move(prefix), std::move(subfolder)), false);
    harness.service->startDiscovery();
    harness.settle();
    ASSERT_EQ(harness.service->availability->kind, ImageCaptureAvailability::Kind::ready);
  }
  // A capture the next reconcile finds.
  void shoot(test::ScriptedCameraSystem::File file) {
    cameras->addFile(device.id, std::move(file));
    harness.advance(4s);
  }
  const USBTransferJob& job(const std::string& key) { return harness.service->jobs().at(key); }
  // What a kill between the move and the receipt leaves in the ledger: the photo's USB claim.
  static void holdClaimFromAnEarlierRun(test::CameraTransferHarness& run,
                                        const test::ScriptedCameraSystem::File& capture) {
    ShootingTransferLedger::Claim claim;
    claim.sessionID = test::kCameraSession;
    claim.identity = KelmoraPhotoIdentity::claimKey(capture.entry.name, capture.entry.size);
    claim.destinationMacID = "mac-1";
    claim.destinationID = test::kCameraDestination.string();
    claim.transport = ShootingTransport::imageCaptureUSB;
    ASSERT_EQ(run.ledger->claim(claim).kind, ShootingTransferLedger::ClaimResult::Kind::granted);
  }
};

TEST_F(CameraTransferQueueTest, TransientFailuresAreRetriedWithBackoffThenReported) {
  beginWithCamera();
  const auto timeout = CameraError::camera(CameraError::timedOut, "timed out");
  cameras->failDownloads(device.id, "IMG_0001.JPG", {timeout, timeout});
  cameras->failDownloads(device.id, "IMG_0002.JPG", {timeout, timeout, timeout, timeout});
  shoot(scriptedFile("IMG_0001.JPG", start.addingSeconds(1)));
  shoot(scriptedFile("IMG_0002.JPG", start.addingSeconds(2)));
  harness.advance(8s);

  // Two failures, then the third attempt arrives and records its retries.
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 3);
  ASSERT_EQ(harness.receivedRows().size(), 1u);
  EXPECT_EQ(harness.receivedRows()[0].retryCount, 2);
  // Four failures: three retries are spent and the photo is reported failed.
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0002.JPG"), 4);
  EXPECT_EQ(job("img_0002.jpg").state, State::failed);
  EXPECT_EQ(harness.service->usbFailed.value(), 1);
  EXPECT_EQ(harness.destinationNames(), std::vector<std::string>{"IMG_0001.JPG"});
  EXPECT_EQ(harness.temporaryFiles(), 0u);
}

TEST_F(CameraTransferQueueTest, OneDownloadAtATimeTheOldestEligibleFirst) {
  beginWithCamera();
  std::int64_t mostAtOnce = 0;
  auto watch = harness.service->usbDownloading.subscribe(
      [&](const std::int64_t& downloading) { mostAtOnce = std::max(mostAtOnce, downloading); });
  // Found in one look; the first fails once, so the later ones go while it waits for its retry.
  cameras->failDownloads(device.id, "IMG_0001.JPG",
                         {CameraError::camera(CameraError::timedOut, "timed out")});
  for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
    cameras->addFile(device.id, scriptedFile(name, start.addingSeconds(1)));
  harness.advance(6s);
  EXPECT_EQ(cameras->downloadOrder(device.id),
            (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0001.JPG"}));
  EXPECT_EQ(mostAtOnce, 1);
  EXPECT_EQ(harness.receivedRows().size(), 3u);
}

TEST_F(CameraTransferQueueTest, RetryWaitsForItsDelayOnTheMainQueueClock) {
  beginWithCamera();
  cameras->failDownloads(device.id, "IMG_0001.JPG", {CameraError::camera(CameraError::deviceBusy, "busy")});
  cameras->addFile(device.id, scriptedFile("IMG_0001.JPG", start.addingSeconds(1)));
  harness.service->pollDevices();
  harness.settle();
  harness.clock.advance(4s);  // the reconcile tick
  harness.settle();
  ASSERT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 1);
  harness.advance(250ms);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 1);  // 0.5 s not yet passed
  harness.advance(500ms);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 2);
  EXPECT_EQ(harness.receivedRows().size(), 1u);
}

// A camera that goes away mid-download (its cable pulled for a moment) costs the photo no retry: it
// waits in the queue and is fetched whole once the camera answers, however often that happens.
TEST_F(CameraTransferQueueTest, ACameraGoneMidDownloadSpendsNoRetry) {
  beginWithCamera();
  const auto gone = CameraError::camera(CameraError::deviceGone, "the camera is gone");
  cameras->failDownloads(device.id, "IMG_0001.JPG", {gone, gone, gone, gone});
  shoot(scriptedFile("IMG_0001.JPG", start.addingSeconds(1)));
  harness.advance(30s);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 5);
  ASSERT_EQ(harness.receivedRows().size(), 1u);
  EXPECT_EQ(harness.receivedRows()[0].retryCount, 0);
  EXPECT_EQ(harness.service->usbFailed.value(), 0);
}

// A file the camera lists without a name has no key that lasts: our camera hands out a fresh entry at
// every look, so a key made from the entry would count the one file again at every reconcile. It gets no
// job and no count (it could never be downloaded under such a key anyway); its neighbours go on.
TEST_F(CameraTransferQueueTest, FileWithoutANameIsNeitherCountedNorFetched) {
  beginWithCamera();
  cameras->addFile(device.id, scriptedFile("", start.addingSeconds(1)), true);
  cameras->addFile(device.id, scriptedFile(" \n", start.addingSeconds(1)), true);
  shoot(scriptedFile("IMG_0001.JPG", start.addingSeconds(2)));
  harness.advance(12s);  // three more reconciles see the nameless files again
  EXPECT_EQ(harness.service->usbDiscovered.value(), 1);
  EXPECT_EQ(harness.service->jobs().size(), 1u);
  EXPECT_EQ(cameras->downloadOrder(device.id), std::vector<std::string>{"IMG_0001.JPG"});
  EXPECT_EQ(harness.destinationNames(), std::vector<std::string>{"IMG_0001.JPG"});
}

TEST_F(CameraTransferQueueTest, NonTransientErrorFailsAtOnce) {
  beginWithCamera();
  cameras->failDownloads(device.id, "IMG_0001.JPG",
                         {CameraError::camera(CameraError::unsupportedFile, "gone")});
  shoot(scriptedFile("IMG_0001.JPG", start.addingSeconds(1)));
  harness.advance(8s);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 1);
  EXPECT_EQ(job("img_0001.jpg").state, State::failed);
}

TEST_F(CameraTransferQueueTest, FullDiskLeavesNoHalfFileAndNoReceipt) {
  beginWithCamera();
  {
    test::ScopedFileFault full({FileOperation::write, ENOSPC, ".KelmoraTransfer-"});
    shoot(scriptedFile("IMG_0001.JPG", start.addingSeconds(1), 4096));
    harness.advance(4s);
  }
  EXPECT_EQ(job("img_0001.jpg").state, State::failed);
  EXPECT_TRUE(harness.receivedRows().empty());
  EXPECT_TRUE(harness.destinationNames().empty());
  EXPECT_EQ(harness.temporaryFiles(), 0u);
  EXPECT_TRUE(harness.received.empty());
}

TEST_F(CameraTransferQueueTest, FileThatAppearedUnderTheNameIsKeptAndThePhotoTakesTheNextNumber) {
  beginWithCamera("Studio_", "Day 1");
  const auto folder = harness.destination() / "Day 1";
  std::filesystem::create_directories(folder);
  for (const char* taken : {"Studio_IMG_0042.JPG", "Studio_IMG_0042-2.JPG"}) {
    std::ofstream(folder / taken) << "someone else's";
  }
  shoot(scriptedFile("IMG_0042.JPG", start.addingSeconds(1)));
  EXPECT_EQ(
      harness.destinationNames(folder),
      (std::vector<std::string>{"Studio_IMG_0042-2.JPG", "Studio_IMG_0042-3.JPG", "Studio_IMG_0042.JPG"}));
  EXPECT_EQ(test::readFileText(folder / "Studio_IMG_0042.JPG"), "someone else's");
  EXPECT_EQ(harness.receivedRows().at(0).destinationPath, (folder / "Studio_IMG_0042-3.JPG").string());
}

TEST_F(CameraTransferQueueTest, AStoppedCommitsFileIsTakenUpButAnotherFileOfThatNameIsKept) {
  struct Case {
    const char* name;
    bool sameBytes;
    std::vector<std::string> folder;
    const char* receiptName;
  };
  for (const auto& c :
       {Case{"the photo's own bytes", true, {"IMG_0042.JPG"}, "IMG_0042.JPG"},
        Case{"other bytes of its size", false, {"IMG_0042-2.JPG", "IMG_0042.JPG"}, "IMG_0042-2.JPG"}}) {
    SCOPED_TRACE(c.name);
    test::CameraTransferHarness run{cameras};
    auto capture = scriptedFile("IMG_0042.JPG", start.addingSeconds(1));
    // What a kill between the move and the receipt leaves: the USB claim and a file under the name.
    holdClaimFromAnEarlierRun(run, capture);
    std::string there = capture.bytes;
    if (!c.sameBytes) std::reverse(there.begin(), there.end());
    std::ofstream(run.destination() / "IMG_0042.JPG", std::ios::binary) << there;

    cameras->attach(device, {});
    run.service->begin(run.wire(start), false);
    run.service->startDiscovery();
    run.settle();
    cameras->addFile(device.id, capture);
    run.advance(4s);
    EXPECT_EQ(run.destinationNames(), c.folder);
    EXPECT_EQ(test::readFileText(run.destination() / "IMG_0042.JPG"), there);
    ASSERT_EQ(run.receivedRows().size(), 1u);
    EXPECT_EQ(run.receivedRows().at(0).destinationPath, (run.destination() / c.receiptName).string());
    EXPECT_EQ(run.temporaryFiles(), 0u);
    run.service.reset();
    cameras->detach(device.id);
  }
}

TEST_F(CameraTransferQueueTest, AFifoUnderTheNameOfAStoppedCommitIsKeptAndNeverWaitedOn) {
  test::CameraTransferHarness run{cameras};
  const auto capture = scriptedFile("IMG_0042.JPG", start.addingSeconds(1));
  holdClaimFromAnEarlierRun(run, capture);
  const auto fifo = run.destination() / "IMG_0042.JPG";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  cameras->attach(device, {});
  run.service->begin(run.wire(start), false);
  run.service->startDiscovery();
  run.settle();
  cameras->addFile(device.id, capture);
  // Driven as run.advance(4s) drives it, but a wait that runs out ends the step: a commit that opened
  // the FIFO waits for a writer for ever, and one is given to it below so the program still ends.
  const auto settled = [&] { return test::runMainUntil([&] { return !run.service->hasWorkInFlight(); }); };
  bool cameBack = settled();
  for (int step = 0; step < 16 && cameBack; ++step)
    cameBack = test::advanceMainClock(run.clock, 250ms, {}, 250ms) && settled();
  if (!cameBack) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    settled();
    if (writer >= 0) ::close(writer);
  }
  ASSERT_TRUE(cameBack) << "the commit waited on the FIFO under the photo's name";

  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
  EXPECT_EQ(run.destinationNames(), std::vector<std::string>{"IMG_0042-2.JPG"});
  EXPECT_EQ(test::readFileText(run.destination() / "IMG_0042-2.JPG"), capture.bytes);
  ASSERT_EQ(run.receivedRows().size(), 1u);
  EXPECT_EQ(run.receivedRows().at(0).destinationPath, (run.destination() / "IMG_0042-2.JPG").string());
  EXPECT_EQ(run.temporaryFiles(), 0u);
}

TEST_F(CameraTransferQueueTest, PhotoCommittedIntoAShootingsOriginalsGetsItsThumbnail) {
  beginWithCamera(std::nullopt, "Originals");
  std::filesystem::create_directories(harness.destination() / "Thumbnails");
  testing::ImageFixtures fixtures;
  auto file = scriptedFile("IMG_0001.JPG", start.addingSeconds(1));
  file.bytes = test::readFileText(fixtures.twoTone("two.jpg"));
  file.entry.size = static_cast<std::int64_t>(file.bytes.size());
  shoot(std::move(file));
  ASSERT_EQ(harness.receivedRows().size(), 1u);
  test::flush(ShootingThumbnailStore::queue());

  const auto row = harness.receivedRows().at(0);
  const auto thumbnail = ShootingThumbnailStore::persistentFile(row.destinationPath, row.sourcePhotoIdentity);
  ASSERT_TRUE(thumbnail);
  auto info = ImageReader::probe(*thumbnail);
  ASSERT_TRUE(info) << thumbnail->string();
  EXPECT_EQ(info->width, 60);
}

TEST_F(CameraTransferQueueTest, UnsafeSubfolderIsIgnoredAndPhotosGoToTheRoot) {
  beginWithCamera(std::nullopt, "../escape");
  shoot(scriptedFile("IMG_0001.JPG", start.addingSeconds(1)));
  EXPECT_EQ(harness.destinationNames(), std::vector<std::string>{"IMG_0001.JPG"});
  EXPECT_FALSE(std::filesystem::exists(harness.destination().parent_path() / "escape"));
}

TEST_F(CameraTransferQueueTest, FileThatNeverVerifiesFailsAfterThreeCommits) {
  beginWithCamera();
  auto liar = scriptedFile("IMG_0001.JPG", start.addingSeconds(1), 64);
  liar.entry.size = 100;  // the camera lists a size its bytes never have
  shoot(liar);
  harness.advance(12s);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 3);
  EXPECT_EQ(job("img_0001.jpg").state, State::failed);
  EXPECT_TRUE(harness.destinationNames().empty());
  const auto rows = harness.ledger->records(test::kCameraSession);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, ShootingPhotoTransferState::failed);  // the network path may still bring it
  harness.advance(12s);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 3);
}

// A destination that stays away is tried again 15 s after each failure, by the next pump (the reconcile
// ticks every 4 s), and its failure is logged once for the photo, not at every attempt.
TEST_F(CameraTransferQueueTest, UnavailableDestinationWaitsFifteenSecondsAndTriesAgain) {
  beginWithCamera();
  test::LogCapture log;
  harness.destinationAvailable = false;
  shoot(scriptedFile("IMG_0001.JPG", start.addingSeconds(1)));  // fetched and refused at 4 s
  EXPECT_EQ(job("img_0001.jpg").state, State::queued);
  // The wait is measured from the refusal, whatever tick then starts the next attempt.
  EXPECT_EQ(job("img_0001.jpg").nextAttempt, harness.clock.now() + 15s);
  EXPECT_TRUE(harness.destinationNames().empty());
  EXPECT_EQ(harness.temporaryFiles(), 0u);
  harness.advance(14s);  // 18 s: not yet due
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 1);
  harness.advance(2s);  // due at 19 s, started by the tick at 20 s
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 2);
  EXPECT_EQ(job("img_0001.jpg").nextAttempt, harness.clock.now() + 15s);  // refused again at 20 s
  harness.advance(16s);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 3);
  harness.destinationAvailable = true;
  harness.advance(16s);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 4);
  EXPECT_EQ(harness.destinationNames(), std::vector<std::string>{"IMG_0001.JPG"});
  EXPECT_EQ(harness.acquisitions, harness.releases);
  const auto lines = log.lines();
  for (const char* category : {"Shooting", "ICBG"}) {
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const auto& line) {
                              return line.category == category &&
                                     line.text.find("SHOOT commit failed") != std::string::npos;
                            }),
              1)
        << category;
  }
}

// Counts the lines of one log category that contain `text`.
std::ptrdiff_t linesWith(const test::LogCapture& log, std::string_view category, std::string_view text) {
  const auto lines = log.lines();
  return std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
    return line.category == category && line.text.find(text) != std::string::npos;
  });
}

// The network path is bringing the photo: the camera's copy is thrown away, not stored beside it, and
// the log says which transport held it and that a duplicate was kept out.
TEST_F(CameraTransferQueueTest, PhotoTheNetworkPathHoldsIsSuppressedAndLoggedAsADuplicate) {
  beginWithCamera();
  test::LogCapture log;
  auto capture = scriptedFile("IMG_0001.JPG", start.addingSeconds(1));
  ShootingTransferLedger::Claim network;
  network.sessionID = test::kCameraSession;
  network.identity = KelmoraPhotoIdentity::claimKey(capture.entry.name, capture.entry.size);
  network.destinationMacID = "mac-1";
  network.destinationID = test::kCameraDestination.string();
  network.transport = ShootingTransport::foreground;
  ASSERT_EQ(harness.ledger->claim(network).kind, ShootingTransferLedger::ClaimResult::Kind::granted);
  shoot(capture);

  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 1);
  EXPECT_EQ(job("img_0001.jpg").state, State::failed);
  EXPECT_TRUE(harness.destinationNames().empty());
  EXPECT_EQ(harness.temporaryFiles(), 0u);
  EXPECT_EQ(harness.acquisitions, harness.releases);
  const auto id = network.identity;
  EXPECT_EQ(linesWith(log, "ICBG", "ICBG file skipped id=" + id + " reason=duplicateClaim"), 1);
  EXPECT_EQ(linesWith(log, "Shooting", "SHOOT claim denied photo=" + id + " existing=denied foreground"), 1);
  EXPECT_EQ(linesWith(log, "Shooting", "SHOOT duplicate suppressed photo=" + id), 1);
}

// The moved file is gone when the commit is checked: no receipt, the claim fails and the photo is
// fetched again, with the reason that says the file is missing rather than unreadable.
TEST_F(CameraTransferQueueTest, FileGoneAfterItsMoveFailsTheCommitAsFinalMissing) {
  beginWithCamera();
  test::LogCapture log;
  const auto final = harness.destination() / "IMG_0001.JPG";
  // The folder is synced right after the move: the file is there, and is taken away at once.
  test::ScopedFileFault vanish({FileOperation::fsync, 0, harness.destination().string(), 0, -1, [final] {
                                  std::error_code error;
                                  std::filesystem::remove(final, error);
                                }});
  shoot(scriptedFile("IMG_0001.JPG", start.addingSeconds(1)));
  EXPECT_TRUE(harness.receivedRows().empty());
  EXPECT_TRUE(harness.received.empty());
  EXPECT_EQ(job("img_0001.jpg").state, State::queued);
  const auto rows = harness.ledger->records(test::kCameraSession);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, ShootingPhotoTransferState::failed);
  EXPECT_EQ(rows[0].error, "invalid file");
  EXPECT_EQ(linesWith(log, "ICBG", "reason=finalMissing"), 1);
  EXPECT_EQ(linesWith(log, "ICBG", "reason=unreadable"), 0);
  EXPECT_EQ(harness.acquisitions, harness.releases);
}

// The move into the folder fails (an I/O error): nothing of the photo is at the final place, so the
// commit is told as a missing file, the first of the reasons, and the photo is fetched again.
TEST_F(CameraTransferQueueTest, AMoveThatFailsIsToldAsAMissingFile) {
  beginWithCamera();
  test::LogCapture log;
  const auto final = harness.destination() / "IMG_0001.JPG";
  test::ScopedFileFault refuse({FileOperation::rename, EIO, final.string(), 0, 1});
  shoot(scriptedFile("IMG_0001.JPG", start.addingSeconds(1)));
  EXPECT_FALSE(std::filesystem::exists(final));
  EXPECT_TRUE(harness.received.empty());
  EXPECT_EQ(job("img_0001.jpg").state, State::queued);
  const auto rows = harness.ledger->records(test::kCameraSession);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, ShootingPhotoTransferState::failed);
  EXPECT_EQ(linesWith(log, "ICBG", "reason=finalMissing"), 1);
  EXPECT_EQ(linesWith(log, "ICBG", "reason=moveFailed"), 0);
  EXPECT_EQ(harness.acquisitions, harness.releases);
}

TEST_F(CameraTransferQueueTest, EndFinishesAtTheThreeSecondCheckAndNotesTheIndex) {
  beginWithCamera();
  shoot(scriptedFile("IMG_0001.JPG", start.addingSeconds(1)));
  harness.service->requestSessionEnd(test::kCameraSession);
  EXPECT_EQ(harness.service->session()->state, ShootingSessionState::ending);
  // A capture during the grace is still taken.
  cameras->addFile(device.id, scriptedFile("IMG_0002.JPG", start.addingSeconds(2)));
  harness.service->pollDevices();
  harness.advance(2s, 1s);
  EXPECT_EQ(harness.service->session()->state, ShootingSessionState::ending);
  harness.advance(1s, 1s);
  EXPECT_EQ(harness.service->session()->state, ShootingSessionState::completed);
  EXPECT_EQ(harness.published->state, ShootingSessionState::completed);
  EXPECT_TRUE(USBSessionSnapshot::read(harness.service->snapshotFile())->completed);
  const auto records = harness.index->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].completed);
  EXPECT_EQ(harness.service->statusTitleKey(), "");
  // After the end nothing new is taken.
  shoot(scriptedFile("IMG_0003.JPG", start.addingSeconds(3)));
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0003.JPG"), 0);
}

TEST_F(CameraTransferQueueTest, SessionBegunDuringTheMoveNeverGetsTheOldSessionsPhoto) {
  beginWithCamera();
  std::atomic<bool> moving = false;
  std::promise<void> proceed;
  auto proceeding = proceed.get_future().share();
  test::ScopedFileFault hold({FileOperation::rename, 0, "destination/IMG_0001.JPG", 0, 1, [&, proceeding] {
                                moving = true;
                                proceeding.wait();
                              }});
  cameras->addFile(device.id, scriptedFile("IMG_0001.JPG", start.addingSeconds(1)));
  harness.clock.advance(4s);
  ASSERT_TRUE(test::runMainUntil([&] { return moving.load(); }));
  auto next = harness.wire(start.addingSeconds(60));
  next.sessionID = UUID::random();
  harness.service->begin(next, false);
  proceed.set_value();
  harness.settle();

  // The photo was claimed for the first session: its claim fails instead of staying "transferring",
  // and the new session records nothing it did not claim.
  const auto rows = harness.ledger->records(test::kCameraSession);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, ShootingPhotoTransferState::failed);
  EXPECT_TRUE(harness.ledger->records(next.sessionID).empty());
  EXPECT_TRUE(harness.received.empty());
  EXPECT_EQ(harness.destinationNames(), std::vector<std::string>{"IMG_0001.JPG"});  // the bytes are kept
  EXPECT_EQ(harness.acquisitions, harness.releases);
}

TEST_F(CameraTransferQueueTest, NewSessionCompletesTheReplacedOneInTheIndex) {
  beginWithCamera();
  auto next = harness.wire(start);
  next.sessionID = UUID::random();
  harness.service->begin(next, false);
  harness.settle();
  const auto records = harness.index->records();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& record : records) {
    EXPECT_EQ(record.completed, record.sessionID == test::kCameraSession) << record.sessionID.string();
  }
}

}  // namespace
}  // namespace kelmora
