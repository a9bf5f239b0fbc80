// Guards the application's save-to-folder road with a camera on USB (the receiver with the camera
// transfer service as its camera hooks), over real TLS on loopback with the scripted phone and a real
// libgphoto2 camera (its "Directory Browse" driver serving a card folder): a session a phone starts must
// be answered and pushed its capability and transport, a capture taken after the start must be fetched
// once and announced to that phone only, a photo the phone already sent over the network must not be
// fetched again, an end must complete the session in the index after the grace, and a camera-roll
// exclusion (message 30) must hide a capture only when the session's own phone sends it.

#include "Mac/CameraTransfer/CameraTransferService.hpp"

#include <gtest/gtest.h>

#include <utime.h>

#include <fstream>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Platform/Camera/GphotoCameraSystem.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Link/HelloPayload.hpp"
#include "Shared/SaveToFolder/KelmoraPhotoIdentity.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void copyOntoCard(const fs::path& file, const std::string& bytes, Date taken) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
  const auto seconds = static_cast<std::time_t>(taken.secondsSince1970());
  utimbuf times{seconds, seconds};
  ::utime(file.c_str(), &times);
}

std::string photoBytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 31);
  return bytes;
}

struct CameraRoad {
  test::XdgSandbox sandbox;
  test::TempDir root{"kelmora-camera-road"};
  fs::path card = root / "card";
  fs::path destination = root / "destination";
  std::unique_ptr<ShootingTransferLedger> ledger;
  std::shared_ptr<ShootingSessionIndex> index;
  std::shared_ptr<CameraTransferService> camera;
  std::shared_ptr<MacReceiverService> receiver;
  // The user at the computer allows each phone's pairing.
  std::unique_ptr<test::AllowEveryPairing> allowance;

  CameraRoad() {
    fs::create_directories(card / "DCIM");
    fs::create_directories(destination);
    fs::create_directories(root / "state");
    fs::create_directories(root / "tmp");
    ledger = std::make_unique<ShootingTransferLedger>(ShootingTransferLedger::Options{
        root / "state" / ShootingTransferLedger::fileName, [](const std::string&) { return false; }});
    ShootingSessionIndex::Options indexOptions;
    indexOptions.directory = root / "state";
    indexOptions.ledgerRecords = [ledger = ledger.get()] { return ledger->allRecords(); };
    indexOptions.isDeleted = [](const UUID&) { return false; };
    index = ShootingSessionIndex::make(std::move(indexOptions));

    CameraTransferService::Options options;
    options.cameras = std::make_shared<GphotoCameraSystem>(
        GphotoCameraSystem::Options{.directoryCameras = {card}, .detectUSB = false});
    options.ledger = ledger.get();
    options.sessionIndex = index.get();
    options.stateDirectory = root / "state";
    options.temporaryDirectory = root / "tmp";
    options.acquireDestination = [this](const std::string&, const std::string&) {
      ShootingDestinationResolution resolution;
      resolution.folder = destination;
      resolution.rootPath = destination;
      resolution.release = [] {};
      return resolution;
    };
    camera = CameraTransferService::make(std::move(options));

    MacReceiverService::Options receiverOptions;
    receiverOptions.listenHost = "127.0.0.1";
    receiverOptions.advertise = false;
    receiverOptions.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    receiverOptions.cameraTransfer = camera;
    receiver = MacReceiverService::make(std::move(receiverOptions));
    allowance = std::make_unique<test::AllowEveryPairing>(*receiver);
    receiver->start();
    EXPECT_TRUE(MainQueue::runUntil([&] { return *receiver->isListening; }, 10s));
    camera->startDiscovery();
  }
  ~CameraRoad() {
    receiver->stop();
    MainQueue::runUntilIdle();
    camera.reset();
    MainQueue::runUntilIdle();
  }

  std::uint16_t port() const { return receiver->advertisedServicePort().value_or(0); }
  // A phone paired with its own code whose waits keep the receiver running; null when that failed.
  std::shared_ptr<ScriptedPhone> pairedPhone(const std::string& deviceID) {
    return test::connectPairedPhone(port(), test::mainQueuePhoneOptions(deviceID));
  }
  // Sends `phone`'s session start (22), dated `start`, and waits for the answer and the card's baseline.
  std::optional<ShootingSessionWire> startSession(ScriptedPhone& phone, const std::string& deviceID,
                                                  Date start) {
    ShootingSessionWire wire;
    wire.sessionID = UUID::random();
    wire.startedAt = start;
    wire.sourceDeviceID = deviceID;
    wire.sourceDisplayName = deviceID;
    wire.destinationMacID = "someone";
    wire.destinationID = UUID::random().string();
    if (!phone.startSession(wire)) return std::nullopt;
    auto started = phone.waitForRecord<ShootingSessionSyncPayload>(MessageType::shootingSessionStarted);
    if (!started || !started->session) return std::nullopt;
    if (!MainQueue::runUntil([&] { return camera->baselineReady(); }, 10s)) return std::nullopt;
    return wire;
  }
  std::vector<ShootingTransferRecord> rows(const UUID& session, ShootingTransport transport) const {
    std::vector<ShootingTransferRecord> out;
    for (const auto& row : ledger->records(session)) {
      if (row.transport == transport && row.status == ShootingPhotoTransferState::received)
        out.push_back(row);
    }
    return out;
  }
};

TEST(CameraTransferEndToEnd, APhonesSessionFetchesEachNewCaptureOnceAndCompletes) {
  CameraRoad road;
  const Date start = Date::now().wholeSeconds();
  copyOntoCard(road.card / "DCIM/100TEST/IMG_0001.JPG", photoBytes(3000, 'a'), start.addingSeconds(-3));
  auto owner = road.pairedPhone("PHONE-C1");
  auto other = road.pairedPhone("PHONE-C2");
  ASSERT_TRUE(owner && other);

  const auto wire = road.startSession(*owner, "PHONE-C1", start);
  ASSERT_TRUE(wire);
  ASSERT_TRUE(owner->waitFor(MessageType::backgroundShootingCapability, 10s));
  auto lease = owner->waitForRecord<ShootingTransportLease>(MessageType::shootingTransportState, 10s);
  ASSERT_TRUE(lease);
  EXPECT_EQ(road.camera->transportState(), ShootingTransportState::usbActive);

  // The phone sends one photo over the network first; its copy on the card is then not fetched.
  const std::string sent = photoBytes(2000, 'n');
  auto header = owner->makeHeader("IMG_0002.JPG", MediaKind::photo, sent.size());
  header.createdAt = start.addingSeconds(1);
  ASSERT_TRUE(
      owner->sendFile(header, std::span(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size())));
  ASSERT_TRUE(MainQueue::runUntil(
      [&] { return road.rows(wire->sessionID, ShootingTransport::foreground).size() == 1; }, 10s));
  copyOntoCard(road.card / "DCIM/100TEST/IMG_0002.JPG", sent, start.addingSeconds(1));
  const std::string captured = photoBytes(5000, 'c');
  copyOntoCard(road.card / "DCIM/100TEST/IMG_0003.JPG", captured, start.addingSeconds(2));

  // Found by the next look at the card (the folder driver sends no events), fetched once, announced.
  std::optional<ShootingPhotoReceivedPayload> usb;
  do {
    usb = owner->waitForRecord<ShootingPhotoReceivedPayload>(MessageType::shootingPhotoReceived, 15s);
  } while (usb && usb->record.transport != ShootingTransport::imageCaptureUSB);
  ASSERT_TRUE(usb);
  EXPECT_EQ(usb->record.sourceFilename, "IMG_0003.JPG");
  ASSERT_TRUE(usb->progress);
  EXPECT_EQ(usb->progress->received, 2);
  std::ifstream landed(road.destination / "IMG_0003.JPG", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(landed), {}), captured);
  ASSERT_TRUE(other->sendPing());
  ASSERT_TRUE(other->waitFor(MessageType::pong));
  EXPECT_EQ(other->receivedCount(MessageType::shootingPhotoReceived), 0u);

  ASSERT_TRUE(owner->endSession(*wire));
  auto ended = owner->waitForRecord<ShootingSessionSyncPayload>(MessageType::shootingSessionSync);
  ASSERT_TRUE(ended && ended->session);
  EXPECT_EQ(ended->session->state, ShootingSessionState::ending);
  ASSERT_TRUE(MainQueue::runUntil(
      [&] {
        return road.camera->session() && road.camera->session()->state == ShootingSessionState::completed;
      },
      15s));
  bool completedInIndex = false;
  for (const auto& record : road.index->records()) {
    if (record.sessionID == wire->sessionID)
      completedInIndex = record.completed && record.endedAt.has_value();
  }
  EXPECT_TRUE(completedInIndex);

  // Nothing before the start, and the network's photo only once.
  const auto usbRows = road.rows(wire->sessionID, ShootingTransport::imageCaptureUSB);
  ASSERT_EQ(usbRows.size(), 1u);
  EXPECT_EQ(usbRows[0].sourceFilename, "IMG_0003.JPG");
  EXPECT_FALSE(fs::exists(road.destination / "IMG_0001.JPG"));
  EXPECT_FALSE(fs::exists(road.destination / "IMG_0002-2.JPG"));
}

TEST(CameraTransferEndToEnd, ACameraRollExclusionCountsOnlyFromTheSessionsOwnPhone) {
  CameraRoad road;
  auto owner = road.pairedPhone("PHONE-C1");
  auto other = road.pairedPhone("PHONE-C2");
  ASSERT_TRUE(owner && other);
  const Date start = Date::now().wholeSeconds();
  const auto wire = road.startSession(*owner, "PHONE-C1", start);
  ASSERT_TRUE(wire);

  // Another paired phone names the owner's next capture; the owner names a file its own app saved.
  ASSERT_TRUE(other->sendCameraRollExclusion({wire->sessionID, "capture-4", "IMG_0004.JPG"}));
  ASSERT_TRUE(owner->sendCameraRollExclusion({wire->sessionID, "capture-5", "IMG_0005.JPG"}));
  for (auto* phone : {other.get(), owner.get()}) {
    ASSERT_TRUE(phone->sendPing());
    ASSERT_TRUE(phone->waitFor(MessageType::pong));
  }
  // The excluded file lies on the card first, so the look that finds the other one sees it too.
  copyOntoCard(road.card / "DCIM/100TEST/IMG_0005.JPG", photoBytes(2500, 'e'), start.addingSeconds(2));
  const std::string captured = photoBytes(4000, 'f');
  copyOntoCard(road.card / "DCIM/100TEST/IMG_0004.JPG", captured, start.addingSeconds(3));

  auto usb = owner->waitForRecord<ShootingPhotoReceivedPayload>(MessageType::shootingPhotoReceived, 15s);
  ASSERT_TRUE(usb);
  EXPECT_EQ(usb->record.sourceFilename, "IMG_0004.JPG");
  std::ifstream landed(road.destination / "IMG_0004.JPG", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(landed), {}), captured);
  // The owner's exclusion was seen and left alone: the camera's own capture, never downloaded.
  const auto excluded = road.camera->jobs().find(KelmoraPhotoIdentity::nameKey("IMG_0005.JPG"));
  ASSERT_NE(excluded, road.camera->jobs().end());
  EXPECT_EQ(excluded->second.state, USBTransferState::committed);
  ASSERT_TRUE(MainQueue::runUntil([&] { return !road.camera->hasWorkInFlight(); }, 10s));
  EXPECT_FALSE(fs::exists(road.destination / "IMG_0005.JPG"));
  const auto usbRows = road.rows(wire->sessionID, ShootingTransport::imageCaptureUSB);
  ASSERT_EQ(usbRows.size(), 1u);
  EXPECT_EQ(usbRows[0].sourceFilename, "IMG_0004.JPG");
}

}  // namespace
}  // namespace kelmora
