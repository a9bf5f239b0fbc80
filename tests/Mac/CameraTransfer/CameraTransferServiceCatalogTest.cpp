// Guards the camera catalog against downloading the wrong files or losing new ones: what was on the
// camera before the session (the baseline) is never fetched, every new capture is fetched exactly
// once, a photo the network path or an earlier run already delivered is never fetched again (also when
// the camera-owned names could not be written at once, or their file could not be read), and an
// unplugged camera resumes where it stopped.

#include "Mac/CameraTransfer/CameraTransferService.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/Support/Camera/CameraTransferHarness.hpp"
#include "tests/Support/Camera/ScriptedCamera.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using test::scriptedFile;
using State = USBTransferState;

class CameraTransferCatalogTest : public ::testing::Test {
 protected:
  std::shared_ptr<test::ScriptedCameraSystem> cameras = std::make_shared<test::ScriptedCameraSystem>();
  test::CameraTransferHarness harness{cameras};
  const Date start = Date::now();
  const CameraDeviceInfo device = test::scriptedCameraDevice();

  void beginWithCamera(std::vector<test::ScriptedCameraSystem::File> files,
                       std::optional<std::string> prefix = std::nullopt) {
    cameras->attach(device, std::move(files));
    harness.service->begin(harness.wire(start, std::move(prefix)), false);
    harness.service->startDiscovery();
    harness.settle();
  }
};

TEST_F(CameraTransferCatalogTest, BaselineStaysOnTheCameraAndEachNewCaptureArrivesOnce) {
  beginWithCamera({scriptedFile("IMG_0001.JPG", start.addingSeconds(-3600)),
                   scriptedFile("IMG_0002.JPG", start.addingSeconds(-3)),
                   scriptedFile("IMG_0003.JPG", start.addingSeconds(-1))},
                  "Studio_");
  EXPECT_EQ(harness.service->availability->kind, ImageCaptureAvailability::Kind::ready);
  // A file 1 s before the start is a capture (clocks differ); 3 s before is the baseline.
  EXPECT_EQ(harness.destinationNames(), std::vector<std::string>{"Studio_IMG_0003.JPG"});
  EXPECT_EQ(harness.service->baselineNames(), (std::set<std::string>{"img_0001.jpg", "img_0002.jpg"}));

  cameras->addFile(device.id, scriptedFile("IMG_0004.JPG", start.addingSeconds(5), 300));
  harness.advance(4s);  // the periodic reconcile finds it (no event)
  EXPECT_EQ(harness.destinationNames(),
            (std::vector<std::string>{"Studio_IMG_0003.JPG", "Studio_IMG_0004.JPG"}));
  harness.advance(12s);  // later passes fetch nothing again
  for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG"})
    EXPECT_EQ(cameras->downloadCount(device.id, name), 0);
  for (const char* name : {"IMG_0003.JPG", "IMG_0004.JPG"})
    EXPECT_EQ(cameras->downloadCount(device.id, name), 1);

  const auto rows = harness.receivedRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].sourcePhotoIdentity, "file:img_0004.jpg|s:300");
  EXPECT_EQ(rows[1].transport, ShootingTransport::imageCaptureUSB);
  EXPECT_EQ(rows[1].destinationPath, (harness.destination() / "Studio_IMG_0004.JPG").string());
  EXPECT_EQ(test::readFileText(harness.destination() / "Studio_IMG_0004.JPG"),
            scriptedFile("IMG_0004.JPG", start, 300).bytes);
  EXPECT_EQ(harness.received.size(), 2u);
  EXPECT_EQ(harness.temporaryFiles(), 0u);
  EXPECT_EQ(harness.acquisitions, harness.releases);

  // The phone learns of the USB path in three leases with consecutive generations.
  ASSERT_EQ(harness.leases.size(), 3u);
  EXPECT_EQ(harness.leases[0].state, ShootingTransportState::switching);
  EXPECT_EQ(harness.leases[1].state, ShootingTransportState::usbPreparing);
  EXPECT_EQ(harness.leases[2].state, ShootingTransportState::usbActive);
  EXPECT_EQ(harness.leases[2].generation, 3);
  const auto progress = harness.service->currentProgress();
  EXPECT_EQ(progress.received, 2);
  EXPECT_EQ(progress.total, 2);
  EXPECT_EQ(harness.service->statusTitleKey(), "shooting.mac.usb");
}

TEST_F(CameraTransferCatalogTest, FileAddedEventFetchesAfterTheBurstWithoutWaitingForThePeriod) {
  beginWithCamera({});
  cameras->addFile(device.id, scriptedFile("IMG_0100.JPG", start.addingSeconds(2)), /*announce=*/true);
  harness.service->pollDevices();
  harness.settle();
  harness.advance(750ms);
  EXPECT_EQ(harness.destinationNames(), std::vector<std::string>{"IMG_0100.JPG"});
}

TEST_F(CameraTransferCatalogTest, NetworkReceiptAndCameraOwnedFilesAreNeverFetched) {
  beginWithCamera({});
  harness.service->recordDirectCommit("IMG_0042.JPG", 64, (harness.destination() / "IMG_0042.JPG").string(),
                                      "file:IMG_0042.JPG");
  harness.service->noteKelmoraCameraRollFile("IMG_0043.JPG");
  cameras->addFile(device.id, scriptedFile("IMG_0042.JPG", start.addingSeconds(4)));
  cameras->addFile(device.id, scriptedFile("IMG_0043.JPG", start.addingSeconds(4)));
  harness.advance(8s);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0042.JPG"), 0);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0043.JPG"), 0);
  EXPECT_EQ(harness.service->jobs().at("img_0042.jpg").state, State::committed);
  EXPECT_EQ(harness.service->jobs().at("img_0043.jpg").state, State::committed);
  const auto rows = harness.receivedRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].transport, ShootingTransport::foreground);
  EXPECT_TRUE(std::filesystem::exists(harness.service->cameraOwnedNamesFile()));
}

// A camera-owned name whose write failed is known to this run only: a restart before a later write
// would fetch its file from the camera. The failure is logged and the write tried again.
TEST_F(CameraTransferCatalogTest, ACameraOwnedNameNotWrittenIsRetriedAndSurvivesARestart) {
  beginWithCamera({});
  const std::filesystem::path file = harness.service->cameraOwnedNamesFile();
  {
    test::LogCapture log;
    test::ScopedFileFault full({FileOperation::write, ENOSPC, "kelmora-camera-owned-filenames"});
    harness.service->noteKelmoraCameraRollFile("IMG_0043.JPG");
    EXPECT_TRUE(log.contains("ICBG kelmora camera owned names not written"));
    harness.advance(4s);  // a catalog pass while the disk still refuses: tried again, said once
    EXPECT_FALSE(std::filesystem::exists(file));
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& line) {
                              return line.text.find("owned names not written") != std::string::npos;
                            }),
              1);
  }
  test::LogCapture log;
  harness.advance(4s);  // the next pass writes it
  EXPECT_EQ(test::readFileText(file), "[\"img_0043.jpg\"]");
  EXPECT_TRUE(log.contains("ICBG kelmora camera owned names written after all"));

  harness.make();
  harness.service->startDiscovery();
  harness.settle();
  harness.service->begin(harness.wire(start), false);
  harness.settle();
  cameras->addFile(device.id, scriptedFile("IMG_0043.JPG", start.addingSeconds(4)));
  harness.advance(8s);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0043.JPG"), 0);
  EXPECT_EQ(harness.service->jobs().at("img_0043.jpg").state, State::committed);
}

// The next write replaces the file whole: names it could not read would be gone and fetched again.
TEST_F(CameraTransferCatalogTest, AnUnreadableCameraOwnedNamesFileIsKeptAsideBeforeTheNextWrite) {
  const std::filesystem::path file = harness.service->cameraOwnedNamesFile();
  { std::ofstream(file) << "[\"img_0001.jpg\","; }
  harness.make();
  harness.service->noteKelmoraCameraRollFile("IMG_0043.JPG");
  EXPECT_EQ(test::readFileText(file), "[\"img_0043.jpg\"]");
  std::vector<std::string> keptAside;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().starts_with(file.filename().string() + ".unreadable-"))
      keptAside.push_back(test::readFileText(entry.path()));
  }
  EXPECT_EQ(keptAside, std::vector<std::string>{"[\"img_0001.jpg\","});
}

// The snapshot carries the session's file names over a restart; one not written would leave a name
// out there, and the restart would take its file for the camera's baseline.
TEST_F(CameraTransferCatalogTest, ASnapshotNotWrittenIsLoggedAndWrittenAtTheNextCatalogPass) {
  beginWithCamera({});
  {
    test::LogCapture log;
    test::ScopedFileFault full({FileOperation::write, ENOSPC, "usb-shooting-session"});
    cameras->addFile(device.id, scriptedFile("IMG_0001.JPG", start.addingSeconds(1)));
    harness.advance(4s);
    EXPECT_TRUE(log.contains("ICBG session snapshot not written"));
    EXPECT_TRUE(USBSessionSnapshot::read(harness.service->snapshotFile())->filenames.empty());
  }
  harness.advance(4s);
  EXPECT_EQ(USBSessionSnapshot::read(harness.service->snapshotFile())->filenames,
            std::set<std::string>{"img_0001.jpg"});
}

TEST_F(CameraTransferCatalogTest, RestartResumesTheSessionWithoutFetchingAnythingTwice) {
  beginWithCamera({scriptedFile("IMG_0001.JPG", start.addingSeconds(1))});
  ASSERT_EQ(harness.receivedRows().size(), 1u);
  cameras->addFile(device.id, scriptedFile("IMG_0002.JPG", start.addingSeconds(2)));
  // The host goes away before the next pass saw the new file; the snapshot knows one name.
  harness.make();
  harness.service->startDiscovery();
  harness.settle();
  // One name known and received, nothing outstanding: the snapshot is retired, no session resumes.
  EXPECT_FALSE(harness.service->session());
  EXPECT_TRUE(USBSessionSnapshot::read(harness.service->snapshotFile())->completed);

  // The phone starts the same session again: the received photo is recognised, only the new one comes.
  harness.service->begin(harness.wire(start), false);
  harness.settle();
  harness.advance(4s);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 1);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0002.JPG"), 1);
  EXPECT_EQ(harness.destinationNames(), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
}

TEST_F(CameraTransferCatalogTest, UnfinishedSnapshotIsResumedAtStart) {
  beginWithCamera({scriptedFile("IMG_0001.JPG", start.addingSeconds(1))});
  // A claim left "transferring" by a host killed mid-download.
  ShootingTransferLedger::Claim claim;
  claim.sessionID = test::kCameraSession;
  claim.identity = "file:img_0002.jpg|s:64";
  claim.destinationMacID = "mac-1";
  claim.destinationID = test::kCameraDestination.string();
  claim.transport = ShootingTransport::imageCaptureUSB;
  ASSERT_EQ(harness.ledger->claim(claim).kind, ShootingTransferLedger::ClaimResult::Kind::granted);
  cameras->addFile(device.id, scriptedFile("IMG_0002.JPG", start.addingSeconds(2)));
  harness.make();
  harness.service->startDiscovery();
  harness.settle();
  ASSERT_TRUE(harness.service->session());
  EXPECT_EQ(harness.service->session()->state, ShootingSessionState::active);
  harness.advance(4s);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 1);
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0002.JPG"), 1);
  EXPECT_EQ(harness.receivedRows().size(), 2u);
}

TEST_F(CameraTransferCatalogTest, UnpluggedCameraStopsTheUSBPathAndResumesWhenBack) {
  beginWithCamera({scriptedFile("IMG_0001.JPG", start.addingSeconds(1))});
  cameras->detach(device.id);
  harness.advance(4s);
  EXPECT_EQ(harness.service->availability->kind, ImageCaptureAvailability::Kind::unavailable);
  EXPECT_EQ(harness.service->transportState(), ShootingTransportState::unavailable);
  EXPECT_EQ(harness.leases.back().state, ShootingTransportState::unavailable);
  EXPECT_EQ(harness.service->statusTitleKey(), "shooting.mac.waiting");

  cameras->attach(device, {scriptedFile("IMG_0001.JPG", start.addingSeconds(1)),
                           scriptedFile("IMG_0002.JPG", start.addingSeconds(30))});
  harness.advance(4s);
  EXPECT_EQ(harness.service->availability->kind, ImageCaptureAvailability::Kind::ready);
  EXPECT_EQ(harness.destinationNames(), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
  // Counted per attachment: the photo already here is not fetched from the camera again.
  EXPECT_EQ(cameras->downloadCount(device.id, "IMG_0001.JPG"), 0);
}

TEST_F(CameraTransferCatalogTest, HeardAttachmentsListTheCamerasAndAFailedMonitorFallsBackToLooking) {
  cameras->offerDeviceMonitor();
  harness.service->begin(harness.wire(start), false);
  harness.service->startDiscovery();
  harness.settle();
  ASSERT_TRUE(harness.service->hearsAttachments());
  const int listed = cameras->listCount();

  // Plugged in but not yet announced: the periodic look leaves the bus alone.
  cameras->attach(device, {scriptedFile("IMG_0001.JPG", start.addingSeconds(1))});
  harness.advance(8s);
  EXPECT_EQ(cameras->listCount(), listed);
  EXPECT_EQ(harness.service->availability->kind, ImageCaptureAvailability::Kind::unavailable);

  cameras->announceAttachment();
  harness.settle();
  EXPECT_EQ(harness.service->availability->kind, ImageCaptureAvailability::Kind::ready);
  cameras->detach(device.id);
  cameras->announceAttachment();
  harness.settle();
  EXPECT_EQ(harness.service->availability->kind, ImageCaptureAvailability::Kind::unavailable);

  // The monitor went deaf: the bus is listed each period again and the camera is found unannounced.
  cameras->failDeviceMonitor();
  cameras->attach(device, {scriptedFile("IMG_0001.JPG", start.addingSeconds(1))});
  harness.advance(4s);
  EXPECT_FALSE(harness.service->hearsAttachments());
  EXPECT_EQ(harness.service->availability->kind, ImageCaptureAvailability::Kind::ready);
  EXPECT_EQ(harness.destinationNames(), std::vector<std::string>{"IMG_0001.JPG"});
}

TEST_F(CameraTransferCatalogTest, OpenErrorsSetTheAvailability) {
  struct Case {
    CameraError error;
    ImageCaptureAvailability::Kind kind;
    bool restricted;
    bool countsAsOpen;
    bool heldElsewhere;
  } cases[] = {
      {CameraError::camera(CameraError::accessRestricted, "locked"),
       ImageCaptureAvailability::Kind::accessRestricted, true, false, false},
      {CameraError::camera(CameraError::heldByOtherProgram, "held by gvfs"),
       ImageCaptureAvailability::Kind::error, false, false, true},
      // A session the device reports as already open counts as open; its baseline comes from the next
      // complete catalog, not from the open's answer.
      {CameraError::camera(CameraError::alreadyOpen, "already open"),
       ImageCaptureAvailability::Kind::catalogLoading, false, true, false},
      {CameraError::camera(CameraError::openInProgress, "open in progress"),
       ImageCaptureAvailability::Kind::catalogLoading, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.description);
    test::LogCapture log;
    test::CameraTransferHarness local{cameras};
    cameras->attach(device, {});
    cameras->failNextOpen(device.id, c.error);
    local.service->begin(local.wire(start), false);
    local.service->startDiscovery();
    local.settle();
    EXPECT_EQ(local.service->availability->kind, c.kind);
    EXPECT_EQ(local.service->capability().accessRestricted, c.restricted);
    EXPECT_FALSE(local.service->capability().usbImageCaptureAvailable);
    EXPECT_FALSE(local.service->baselineReady());
    EXPECT_EQ(local.service->openSucceeded(), c.countsAsOpen);
    EXPECT_EQ(local.service->diagnosticOpenSucceeded.value(), c.countsAsOpen);
    EXPECT_EQ(local.service->diagnosticAccessRestricted.value(), c.restricted);
    EXPECT_EQ(local.service->cameraHeldElsewhere(), c.heldElsewhere);
    if (c.heldElsewhere) {
      EXPECT_EQ(local.service->statusTitleKey(), "shooting.mac.camera_held_elsewhere");
    }
    if (c.countsAsOpen) {
      EXPECT_TRUE(log.contains("ICBG open success"));
      EXPECT_TRUE(log.contains("ICBG open completion error=" + c.error.description + " treated=alreadyOpen"));
      EXPECT_FALSE(log.contains("ICBG open failed"));
    } else {
      EXPECT_TRUE(log.contains("ICBG open failed error=" + c.error.description));
    }
    if (c.kind == ImageCaptureAvailability::Kind::error) {
      EXPECT_EQ(local.service->availability->message, c.error.description);
    }
    // The next look (a phone unlocked meanwhile, the other program closed) opens it.
    local.advance(4s);
    EXPECT_EQ(local.service->availability->kind, ImageCaptureAvailability::Kind::ready);
    EXPECT_FALSE(local.service->cameraHeldElsewhere());
  }
}

// What the diagnostics show, and the lines that tell how long a catalog pass took.
TEST_F(CameraTransferCatalogTest, DiagnosticsFollowTheCameraFromDiscoveryToRemoval) {
  test::LogCapture log;
  EXPECT_FALSE(harness.service->diagnosticDeviceFound.value());
  beginWithCamera({scriptedFile("IMG_0001.JPG", start.addingSeconds(-3600)),
                   scriptedFile("IMG_0002.JPG", start.addingSeconds(1))});
  auto& s = *harness.service;
  EXPECT_TRUE(s.diagnosticDeviceFound.value());
  EXPECT_TRUE(s.diagnosticOpenSucceeded.value());
  EXPECT_TRUE(s.diagnosticCatalogReady.value());
  EXPECT_FALSE(s.diagnosticAccessRestricted.value());
  EXPECT_EQ(s.diagnosticFileCount.value(), 2);
  for (const char* line :
       {"ICBG setup mainThread=true", "ICBG browser create", "ICBG browser device count=1",
        "ICBG device added callback name=", "ICBG camera candidate name=",
        "ICBG camera accessRestricted=false",
        "ICBG camera isLocked=", "ICBG camera iCloudPhotosEnabled=", "ICBG postOpen accessRestricted=false",
        "ICBG postOpen hasOpenSession=true", "ICBG camera ready callback",
        "ICBG USB preparation timer cancelled reason=baselineReady", "ICBG reconcile reason=postBaseline"})
    EXPECT_TRUE(log.contains(line)) << line;
  const auto has = [&](std::string_view prefix, std::string_view part) {
    for (const auto& line : log.lines()) {
      if (line.text.starts_with(prefix) && line.text.find(part) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("ICBG baseline count=1", " durationMs="));
  EXPECT_TRUE(has("ICBG reconcile reason=postBaseline", " durationMs="));

  cameras->addFile(device.id, scriptedFile("IMG_0003.JPG", start.addingSeconds(5), 300), true);
  harness.advance(4s);
  EXPECT_TRUE(has("ICBG didAdd t=", " count=1 catalogBefore=2 baselineReady=true"));
  EXPECT_TRUE(log.contains("ICBG didAdd fresh=1"));

  cameras->detach(device.id);
  harness.advance(4s);
  EXPECT_FALSE(s.diagnosticDeviceFound.value());
  EXPECT_FALSE(s.diagnosticOpenSucceeded.value());
  EXPECT_FALSE(s.diagnosticCatalogReady.value());
  EXPECT_EQ(s.diagnosticFileCount.value(), 0);
  EXPECT_TRUE(log.contains("ICBG device removed name="));
}

// Without hotplug events the cameras are listed every period; the log tells when their number changes,
// not every look (a day's log was mostly "device count=0").
TEST_F(CameraTransferCatalogTest, TheDeviceCountIsLoggedWhenItChangesNotAtEveryLook) {
  test::LogCapture log;
  const auto countLines = [&] {
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
      if (line.text.starts_with("ICBG browser device count=")) lines.push_back(line.text);
    }
    return lines;
  };
  harness.service->startDiscovery();
  harness.settle();
  harness.advance(12s);
  EXPECT_EQ(countLines(), std::vector<std::string>{"ICBG browser device count=0"});
  cameras->attach(device, {});
  harness.advance(12s);
  cameras->detach(device.id);
  harness.advance(12s);
  EXPECT_EQ(countLines(),
            (std::vector<std::string>{"ICBG browser device count=0", "ICBG browser device count=1",
                                      "ICBG browser device count=0"}));
}

TEST_F(CameraTransferCatalogTest, AppleHandheldReplacesAnotherCameraButNotTheOtherWay) {
  cameras->attach(device, {});
  harness.service->begin(harness.wire(start), false);
  harness.service->startDiscovery();
  harness.settle();
  const auto phone = test::scriptedCameraDevice("usb:001,009", "iPhone", 1452);
  cameras->attach(phone, {scriptedFile("IMG_9000.HEIC", start.addingSeconds(1))});
  harness.advance(4s);
  EXPECT_EQ(harness.destinationNames(), std::vector<std::string>{"IMG_9000.HEIC"});
  cameras->attach(test::scriptedCameraDevice("usb:001,010"),
                  {scriptedFile("OTHER.JPG", start.addingSeconds(1))});
  harness.advance(4s);
  EXPECT_EQ(harness.destinationNames(), std::vector<std::string>{"IMG_9000.HEIC"});
}

}  // namespace
}  // namespace kelmora
