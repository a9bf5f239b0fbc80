// Guards the whole USB road over libgphoto2's real "Directory Browse" driver: files on the card
// before the session stay there, files copied in during the session arrive byte-equal under the
// session's prefix and subfolder beside names already taken, and the ledger file on disk says so.
// Also the session's answers to the phone (capability, sync, leases) and the network receipt rules.

#include "Mac/CameraTransfer/CameraTransferService.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <utime.h>

#include "Platform/Camera/GphotoCameraSystem.hpp"
#include "tests/Support/Camera/CameraTransferHarness.hpp"
#include "tests/Support/Camera/ScriptedCamera.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// Both access and modification time are set to the given date, since a freshly written file would
// otherwise carry the current time. The cast to time_t drops fractions of a second, so callers
// pass dates that fall on whole seconds.
void copyOntoCard(const std::filesystem::path& path, const std::string& bytes, Date dated) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary that flushes and closes at the end of this statement. Were it still
  // open when utime runs, a late flush could set the modification time back to now.
  std::ofstream(path, std::ios::binary) << bytes;
  const auto seconds = static_cast<std::time_t>(dated.secondsSince1970());
  utimbuf times{seconds, seconds};
  ::utime(path.c_str(), &times);
}

// Byte i is seed + 31 * i cut to eight bits, so neighbouring bytes differ and the pattern repeats
// after 256. Content that is shifted, cut short or taken from a file with another seed then fails
// the comparison.
std::string photoBytes(char seed, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 31);
  return bytes;
}

TEST(CameraTransferDirectoryCamera, NewFilesArriveByteEqualUnderPrefixAndSubfolder) {
  test::TempDir card{"kelmora-card"};
  // Floored because the file times hold whole seconds; the offsets below (-600, -3, +5, +6) then
  // stay exact against the session start.
  const Date start = Date::fromSecondsSince1970(std::floor(Date::now().secondsSince1970()));
  copyOntoCard(card / "DCIM/100TEST/IMG_0001.JPG", photoBytes('a', 5000), start.addingSeconds(-600));
  auto cameras = std::make_shared<GphotoCameraSystem>(
      GphotoCameraSystem::Options{.directoryCameras = {card.path()}, .detectUSB = false});
  test::CameraTransferHarness harness{cameras};
  const auto folder = harness.destination() / "Day 1";
  std::filesystem::create_directories(folder);
  // With the plain name and "-2" both taken, the incoming IMG_0042.JPG has to move on to "-3".
  for (const char* taken : {"Studio_IMG_0042.JPG", "Studio_IMG_0042-2.JPG"})
    std::ofstream(folder / taken) << "x";

  harness.service->begin(harness.wire(start, "Studio_", "Day 1"), false);
  harness.service->startDiscovery();
  harness.settle();
  // Stops here if the camera is not ready, as the empty results further down would then say
  // nothing about which files are chosen.
  ASSERT_EQ(harness.service->availability->kind, ImageCaptureAvailability::Kind::ready);

  const auto fresh = photoBytes('q', 120'000);
  copyOntoCard(card / "DCIM/100TEST/IMG_0042.JPG", fresh, start.addingSeconds(5));
  copyOntoCard(card / "DCIM/101TEST/IMG_0043.DNG", photoBytes('r', 7000), start.addingSeconds(6));
  // Copied in while the session runs but dated three seconds before its start, so it is left out
  // below: the file's date counts, not just the moment it appeared.
  copyOntoCard(card / "DCIM/100TEST/IMG_0040.JPG", photoBytes('s', 900), start.addingSeconds(-3));
  harness.advance(4s);

  // The names stand in byte order, where '-' sorts before '.', which puts "-2" and "-3" ahead of
  // the plain name. IMG_0001 and IMG_0040 are missing because both are dated before the start.
  EXPECT_EQ(harness.destinationNames(folder),
            (std::vector<std::string>{"Studio_IMG_0042-2.JPG", "Studio_IMG_0042-3.JPG", "Studio_IMG_0042.JPG",
                                      "Studio_IMG_0043.DNG"}));
  EXPECT_EQ(test::readFileText(folder / "Studio_IMG_0042-3.JPG"), fresh);
  EXPECT_EQ(test::readFileText(folder / "Studio_IMG_0042.JPG"), "x");

  // The ledger on disk, as the next run reads it.
  const auto ledgerJSON = nlohmann::json::parse(test::readFileText(harness.ledger->fileURL()));
  ASSERT_TRUE(ledgerJSON.is_array());
  std::set<std::string> identities;
  for (const auto& row : ledgerJSON) {
    EXPECT_EQ(row.at("status"), "received");
    EXPECT_EQ(row.at("transport"), "imageCaptureUSB");
    identities.insert(row.at("sourcePhotoIdentity").get<std::string>());
  }
  // An identity is the lower-cased camera file name plus the size in bytes: IMG_0042.JPG with
  // 120000 bytes gives "file:img_0042.jpg|s:120000". The session prefix and the "-3" suffix do not
  // enter it, so a renamed copy is still known as the same photo.
  EXPECT_EQ(identities, (std::set<std::string>{"file:img_0042.jpg|s:120000", "file:img_0043.dng|s:7000"}));

  // A restart of the same session fetches nothing again.
  harness.make();
  harness.service->begin(harness.wire(start, "Studio_", "Day 1"), false);
  harness.service->startDiscovery();
  harness.settle();
  harness.advance(4s);
  // Two placeholders plus two photos. Because their names are taken, photos fetched a second time
  // would show up as further suffixed files and raise the count.
  EXPECT_EQ(harness.destinationNames(folder).size(), 4u);
}

// The harness is built from the scripted cameras, so that member must stay declared before it.
// GoogleTest makes a new fixture for each test, so no session or ledger row carries over.
class CameraTransferSessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<test::ScriptedCameraSystem> cameras = std::make_shared<test::ScriptedCameraSystem>();
  test::CameraTransferHarness harness{cameras};
  const Date start = Date::now();
};

TEST_F(CameraTransferSessionTest, CapabilityAndSyncAnswerForTheHeldSessionOnly) {
  auto capability = harness.service->capability();
  EXPECT_FALSE(capability.sessionID);
  EXPECT_FALSE(capability.lease);
  EXPECT_FALSE(capability.progress);
  EXPECT_EQ(capability.selectedTransport, ShootingTransport::imageCaptureUSB);

  harness.service->begin(harness.wire(start), false);
  harness.settle();
  ASSERT_TRUE(harness.published);
  capability = harness.service->capability();
  EXPECT_EQ(capability.sessionID, test::kCameraSession);
  ASSERT_TRUE(capability.lease);
  // Discovery was not started in this test, yet the held session already has a lease; its state
  // tells the phone that USB cannot be used at present.
  EXPECT_EQ(capability.lease->state, ShootingTransportState::unavailable);
  EXPECT_EQ(harness.service->sessionOwner(test::kCameraSession), "phone-1");
  EXPECT_EQ(harness.service->statusTitleKey(), "shooting.mac.waiting");
  harness.service->noteMainConnection(true, "hello");
  EXPECT_EQ(harness.service->statusTitleKey(), "");

  // An unknown session id gets neither session nor records, even though the ledger holds a row by
  // then.
  const UUID other = UUID::random();
  harness.service->recordDirectCommit("IMG_0042.HEIC", 123, "/x/IMG_0042.HEIC", "7F3A-01");
  const auto sync = harness.service->syncPayload(other);
  EXPECT_FALSE(sync.session);
  EXPECT_TRUE(sync.records.empty());
  const auto own = harness.service->syncPayload(test::kCameraSession);
  ASSERT_TRUE(own.session);
  ASSERT_EQ(own.records.size(), 1u);
  // A network commit gets the same form of identity as a USB file, which is what lets the two
  // roads recognise one photo.
  EXPECT_EQ(own.records[0].sourcePhotoIdentity, "file:img_0042.heic|s:123");
  EXPECT_EQ(own.records[0].transport, ShootingTransport::foreground);
}

TEST_F(CameraTransferSessionTest, RepeatedStartMergesTheDestinationAndKeepsWhatArrived) {
  harness.service->begin(harness.wire(start, "Pre_", "Sub"), false);
  harness.settle();
  harness.service->recordDirectCommit("A.JPG", 5, "/x/A.JPG", std::nullopt);
  auto again = harness.wire(start);
  // The repeated start has an empty destination and is built without prefix or subfolder. The
  // empty values must not wipe the ones held since the first start, and the file names seen so far
  // must stay too.
  again.destinationID = "";
  harness.service->begin(again, false);
  const auto held = harness.service->session();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->destinationID, test::kCameraDestination.string());
  EXPECT_EQ(held->subfolder, "Sub");
  EXPECT_EQ(held->filenamePrefix, "Pre_");
  EXPECT_EQ(harness.service->sessionFilenames(), std::set<std::string>{"a.jpg"});
}

TEST_F(CameraTransferSessionTest, NetworkReceiptsFollowTheClaimRules) {
  // Without a running session nothing is recorded.
  harness.service->recordDirectCommit("IMG_1.JPG", 10, "/x/IMG_1.JPG", std::nullopt);
  EXPECT_TRUE(harness.ledger->allRecords().empty());

  harness.service->begin(harness.wire(start), false);
  harness.settle();
  harness.service->recordDirectCommit("IMG_1.JPG", 10, "/x/IMG_1.JPG", std::nullopt);
  harness.service->recordDirectCommit("IMG_1.JPG", 10, "/x/IMG_1-2.JPG", std::nullopt);  // already received
  harness.service->recordDirectCommit("IMG_1.JPG", 11, "/x/IMG_1-3.JPG", std::nullopt);  // another photo
  ShootingTransferLedger::Claim usb;
  usb.sessionID = test::kCameraSession;
  usb.identity = "file:img_2.jpg|s:10";
  // Mac and destination are part of the ledger key, so they must match what the service uses, or
  // this claim would not stand in the way of the network receipt below.
  usb.destinationMacID = "mac-1";
  usb.destinationID = test::kCameraDestination.string();
  usb.transport = ShootingTransport::imageCaptureUSB;
  ASSERT_EQ(harness.ledger->claim(usb).kind, ShootingTransferLedger::ClaimResult::Kind::granted);
  harness.service->recordDirectCommit("IMG_2.JPG", 10, "/x/IMG_2.JPG", std::nullopt);  // USB holds it

  std::vector<std::string> paths;
  for (const auto& row : harness.receivedRows()) paths.push_back(row.destinationPath);
  // Of four commits in the session two leave a row: the repeat of IMG_1.JPG with 10 bytes has a
  // known identity despite its new path, while 11 bytes make another photo. IMG_2.JPG stays a USB
  // claim in transfer.
  EXPECT_EQ(paths, (std::vector<std::string>{"/x/IMG_1.JPG", "/x/IMG_1-3.JPG"}));
  EXPECT_EQ(harness.received.size(), 2u);
}

}  // namespace
}  // namespace kelmora
