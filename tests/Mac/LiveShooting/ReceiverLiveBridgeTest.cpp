// Guards the receiver's live bridge over real TLS on loopback: photos lost or corrupted between a phone
// and the shooting's Originals, resends stored twice, photos of phones that never joined accepted,
// pushes missing or reaching the wrong phone, a photo left unanswered when a second one starts, and a
// full disk reported to the phone as a mere interruption.

#include "Mac/LiveShooting/ReceiverLiveBridge.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>

#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/TestGate.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::uint8_t> bytesOf(std::size_t size, std::uint32_t seed) {
  return test::seededBytes(size, seed);
}
std::vector<std::uint8_t> readAll(const fs::path& path) {
  return test::fileBytes(path);
}

// A receiver with the live bridge over a store in a temporary library holding one live shooting.
struct LiveReceiver {
  test::XdgSandbox sandbox;
  test::TempDir library;
  UUID shootingID;
  std::unique_ptr<test::LiveReceiverHarness> harness;
  int& committedShown;

  LiveReceiver()
      : shootingID(placeLiveShooting(library.path())),
        harness(std::make_unique<test::LiveReceiverHarness>(library.path(), library.path() / "staging")),
        committedShown(harness->committedShown) {
    EXPECT_TRUE(harness->listening());
  }

  static UUID placeLiveShooting(const fs::path& library) {
    auto live = test::makeShooting("Wedding", 3'000, LiveShootingLifecycle::active);
    test::placeShooting(library, live);
    return live.sessionID;
  }

  // A phone connected and paired; its waits keep the main queue running.
  std::shared_ptr<ScriptedPhone> pairedPhone(std::string deviceID) {
    auto phone = test::connectPairedPhone(harness->port(), test::mainQueuePhoneOptions(std::move(deviceID)));
    EXPECT_TRUE(phone);
    return phone;
  }

  LiveShootingSession shooting() const { return *harness->store().session(shootingID); }
  fs::path original(const std::string& name) const {
    return library.path() / "Shootings" / shootingID.string() / "Originals" / name;
  }
};

TEST(ReceiverLiveBridge, AJoinedPhoneCommitsAStillAndALivePhotoByteEqualAndAResendIsADuplicate) {
  LiveReceiver receiver;
  auto phone = receiver.pairedPhone("PHONE-A");
  ASSERT_TRUE(phone->join(receiver.shootingID));
  // The join is pushed back with the shooting's whole state.
  ASSERT_TRUE(phone->waitForLiveState([&](const ScriptedPhone::LiveState& state) {
    return state.shootings.contains(receiver.shootingID) &&
           state.activeGroups.contains(receiver.shootingID) &&
           state.groupCatalogs.contains(receiver.shootingID) &&
           state.attributeCatalogs.contains(receiver.shootingID) &&
           state.participants.contains(receiver.shootingID);
  }));
  for (auto kind : {31, 33, 34, 41, 42})
    EXPECT_GT(phone->receivedCount(static_cast<MessageType>(kind)), 0u) << kind;

  const auto still = bytesOf(4'500, 1);
  const auto header = phone->makeLiveHeader(receiver.shootingID, "IMG_0001.JPG", still.size(), "IDENT-1");
  auto result = phone->commitLivePhoto(header, still);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->result, LiveShootingPhotoAck::received) << result->reason;
  EXPECT_EQ(result->photoID, LiveShootingPhotoIdentity::photoID(receiver.shootingID, "PHONE-A", "IDENT-1"));

  const auto pairStill = bytesOf(3'000, 2);
  const auto pairVideo = bytesOf(7'777, 3);
  auto pairHeader = phone->makeLiveHeader(receiver.shootingID, "IMG_0002.HEIC", pairStill.size(), "IDENT-2");
  ASSERT_TRUE(phone->sendLivePhotoPair(pairHeader, pairStill, "IMG_0002.MOV", pairVideo, 1.5));
  auto staged = phone->waitForPhotoResult();
  auto paired = phone->waitForPhotoResult();
  ASSERT_TRUE(staged && paired);
  EXPECT_EQ(staged->result, LiveShootingPhotoAck::staged) << staged->reason;
  EXPECT_EQ(paired->result, LiveShootingPhotoAck::received) << paired->reason;

  // A resend of the first photo is recognised and stored only once.
  auto again = phone->commitLivePhoto(header, still);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->result, LiveShootingPhotoAck::duplicate);

  const auto shooting = receiver.shooting();
  ASSERT_EQ(shooting.photos.size(), 2u);
  const auto* first = shooting.photo(result->photoID);
  const auto* second = shooting.photo(paired->photoID);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(readAll(receiver.original(first->committedName)), still);
  EXPECT_EQ(readAll(receiver.original(second->committedName)), pairStill);
  ASSERT_TRUE(second->pairedCommittedName);
  EXPECT_EQ(readAll(receiver.original(*second->pairedCommittedName)), pairVideo);
  // What is on disk says the same as the store's memory.
  const auto onDisk = test::readShootingFile(receiver.library.path() / "Shootings" /
                                             receiver.shootingID.string() / "shooting.json");
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->photos.size(), 2u);
  EXPECT_TRUE(MainQueue::runUntil([&] { return receiver.committedShown == 2; }, 5s));
  // Nothing is left staged.
  EXPECT_TRUE(fs::is_empty(receiver.library.path() / "staging"));
}

TEST(ReceiverLiveBridge, APhoneThatNeverJoinedIsRefusedAndGetsNoPushesAddressedToAnother) {
  LiveReceiver receiver;
  auto joined = receiver.pairedPhone("PHONE-A");
  auto stranger = receiver.pairedPhone("phone-a");  // differs only in case: another device
  ASSERT_TRUE(joined->join(receiver.shootingID));

  const auto bytes = bytesOf(100, 4);
  auto result = stranger->commitLivePhoto(
      stranger->makeLiveHeader(receiver.shootingID, "X.JPG", bytes.size(), "IDENT-X"), bytes);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->result, LiveShootingPhotoAck::failed);
  EXPECT_EQ(result->reason, "notParticipant");
  EXPECT_TRUE(receiver.shooting().photos.empty());
  // A filed capture-attribute record is broadcast, so every phone learns the others' values ...
  EXPECT_TRUE(joined->requestActiveAttributes(receiver.shootingID, 0, {}));
  EXPECT_TRUE(joined->waitFor(MessageType::liveShootingActiveAttributes, 5s));
  EXPECT_TRUE(stranger->waitFor(MessageType::liveShootingActiveAttributes, 5s));
  // ... but the directory a newly authorized connection gets is addressed to exactly that device ID.
  // A phone already connected and trusted gets no pairing code on a second connection: it comes back
  // with its token.
  auto options = test::mainQueuePhoneOptions("PHONE-A");
  options.pairingToken = joined->pairingToken();
  auto again = ScriptedPhone::connect({"127.0.0.1", receiver.harness->port()}, std::move(options));
  ASSERT_TRUE(again->waitUntilReady());
  const auto ack = again->hello();
  ASSERT_TRUE(ack);
  EXPECT_FALSE(ack->requiresPairing);
  EXPECT_TRUE(again->waitFor(MessageType::liveShootingActiveAttributes, 5s));
  EXPECT_EQ(stranger->receivedCount(MessageType::liveShootingActiveAttributes), 1u);
}

// Broken transfers on one connection: each gets its own answer and the connection is idle again after.
TEST(ReceiverLiveBridge, BrokenTransfersAreAnsweredAndLeaveTheConnectionIdle) {
  LiveReceiver receiver;
  auto phone = receiver.pairedPhone("PHONE-A");
  ASSERT_TRUE(phone->join(receiver.shootingID));
  const auto seven = bytesOf(7, 5);
  auto header = phone->makeLiveHeader(receiver.shootingID, "B.JPG", 7, "IDENT-B");
  const std::span<const std::uint8_t> all(seven);

  // Too many bytes: "interrupted"; the completion that follows is ignored.
  phone->sendLivePhotoHeader(header);
  phone->sendLivePhotoChunk(all.subspan(0, 3));
  phone->sendLivePhotoChunk(bytesOf(5, 6));
  phone->sendLivePhotoComplete();
  auto interrupted = phone->waitForPhotoResult();
  ASSERT_TRUE(interrupted);
  EXPECT_EQ(interrupted->reason, "interrupted");
  EXPECT_EQ(interrupted->sourceIdentity, "IDENT-B");

  // Too few: "incomplete".
  phone->sendLivePhotoHeader(header);
  phone->sendLivePhotoChunk(all.subspan(0, 6));
  phone->sendLivePhotoComplete();
  auto incomplete = phone->waitForPhotoResult();
  ASSERT_TRUE(incomplete);
  EXPECT_EQ(incomplete->reason, "incomplete");

  // A byte count of 0 is refused with the header's fields and the key of this connection's device.
  auto empty = header;
  empty.byteCount = 0;
  phone->sendLivePhotoHeader(empty);
  auto rejected = phone->waitForPhotoResult();
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->reason, "rejected");
  EXPECT_EQ(rejected->sessionID, receiver.shootingID);
  EXPECT_EQ(rejected->photoID, LiveShootingPhotoIdentity::photoID(receiver.shootingID, "PHONE-A", "IDENT-B"));

  // A second header while a photo is on its way: the first is given up without an answer (the phone
  // keeps it to send again, where "failed" would make it stop trying), the second commits.
  auto other = phone->makeLiveHeader(receiver.shootingID, "C.JPG", 7, "IDENT-C");
  phone->sendLivePhotoHeader(header);
  phone->sendLivePhotoChunk(all.subspan(0, 2));
  const auto answersBefore = phone->receivedCount(MessageType::liveShootingPhotoResult);
  auto committed = phone->commitLivePhoto(other, seven);
  ASSERT_TRUE(committed);
  EXPECT_EQ(committed->sourceIdentity, "IDENT-C") << "the photo cut off got an answer";
  EXPECT_EQ(committed->result, LiveShootingPhotoAck::received) << committed->reason;
  EXPECT_EQ(phone->receivedCount(MessageType::liveShootingPhotoResult), answersBefore + 1);

  // A malformed header: answered without header fields.
  phone->sendFrame(MessageType::liveShootingPhotoHeader, std::vector<std::uint8_t>{'{', '}'});
  auto malformed = phone->waitForPhotoResult();
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->reason, "malformed");
  EXPECT_TRUE(malformed->photoID.empty());

  EXPECT_EQ(receiver.shooting().photos.size(), 1u);
  EXPECT_EQ(readAll(receiver.original(receiver.shooting().photos.front().committedName)), seven);
  EXPECT_TRUE(fs::is_empty(receiver.library.path() / "staging"));
}

// A connection goes on receiving while its photo's write is under way: the photos that arrive
// meanwhile go into the next write together, and every answer (a refusal too) waits for the photos
// before it, so the phone hears of each in the order it sent them and of none before it is durable.
TEST(ReceiverLiveBridge, AnswersFollowTheirWritesInOrderAndOneWriteTakesWhatArrivedMeanwhile) {
  LiveReceiver receiver;
  auto phone = receiver.pairedPhone("PHONE-A");
  ASSERT_TRUE(phone->join(receiver.shootingID));
  test::TestGate firstWrite;
  std::atomic<int> writes{0};
  test::ScopedFileFault held({FileOperation::rename, 0, "shooting.json", 0, -1, [&] {
                                if (++writes == 1) firstWrite.pass();
                              }});

  const auto a = bytesOf(5'000, 11);
  const auto c = bytesOf(6'000, 12);
  const auto d = bytesOf(7'000, 13);
  ASSERT_TRUE(phone->sendLivePhoto(phone->makeLiveHeader(receiver.shootingID, "A.JPG", a.size(), "ID-A"), a));
  ASSERT_TRUE(firstWrite.waitArrived());
  // While A's write is held: a photo that stops short, then two whole ones.
  phone->sendLivePhotoHeader(phone->makeLiveHeader(receiver.shootingID, "B.JPG", 10, "ID-B"));
  phone->sendLivePhotoChunk(bytesOf(6, 14));
  phone->sendLivePhotoComplete();
  ASSERT_TRUE(phone->sendLivePhoto(phone->makeLiveHeader(receiver.shootingID, "C.JPG", c.size(), "ID-C"), c));
  ASSERT_TRUE(phone->sendLivePhoto(phone->makeLiveHeader(receiver.shootingID, "D.JPG", d.size(), "ID-D"), d));
  ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.shooting().photos.size() == 3; }, 10s));
  EXPECT_EQ(phone->receivedCount(MessageType::liveShootingPhotoResult), 0u);

  firstWrite.open();
  std::vector<std::pair<std::string, std::string>> answers;
  for (int i = 0; i < 4; ++i) {
    auto result = phone->waitForPhotoResult();
    ASSERT_TRUE(result) << i;
    answers.emplace_back(result->sourceIdentity, result->reason);
  }
  const std::vector<std::pair<std::string, std::string>> expected{
      {"ID-A", "committed"}, {"ID-B", "incomplete"}, {"ID-C", "committed"}, {"ID-D", "committed"}};
  EXPECT_EQ(answers, expected);
  EXPECT_EQ(writes.load(), 2);
  const auto onDisk = test::readShootingFile(receiver.library.path() / "Shootings" /
                                             receiver.shootingID.string() / "shooting.json");
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->photos.size(), 3u);
  const auto shooting = receiver.shooting();
  for (const auto& [identity, bytes] : {std::pair{"ID-A", &a}, {"ID-C", &c}, {"ID-D", &d}}) {
    const auto* photo =
        shooting.photo(LiveShootingPhotoIdentity::photoID(receiver.shootingID, "PHONE-A", identity));
    ASSERT_TRUE(photo) << identity;
    EXPECT_EQ(readAll(receiver.original(photo->committedName)), *bytes) << identity;
  }
  EXPECT_TRUE(fs::is_empty(receiver.library.path() / "staging"));
}

// A connection whose lane fell behind (its first photo's sync held while the phone sent four more)
// catches up in one go: the photos whole by then are installed with one sync of Originals and go into
// one write; a resend among them waits for the first one's record and is answered "duplicate"; the
// answers keep the order the phone sent them in.
TEST(ReceiverLiveBridge, ALaneThatFellBehindCommitsItsWholePhotosWithOneFolderSyncAndOneWrite) {
  LiveReceiver receiver;
  auto phone = receiver.pairedPhone("PHONE-A");
  ASSERT_TRUE(phone->join(receiver.shootingID));
  const fs::path staging = receiver.library.path() / "staging";
  test::TestGate firstSync;
  test::ScopedFileFault held(
      {FileOperation::fsync, 0, (staging / "").string(), 0, 1, [&] { firstSync.pass(); }});
  std::atomic<int> folderSyncs{0};
  std::atomic<int> writes{0};
  test::ScopedFileFault countSyncs({FileOperation::fsync, 0, "/Originals", 0, -1, [&] { ++folderSyncs; }});
  test::ScopedFileFault countWrites({FileOperation::rename, 0, "shooting.json", 0, -1, [&] { ++writes; }});

  std::map<std::string, std::vector<std::uint8_t>> sent{{"ID-A", bytesOf(3'000, 31)},
                                                        {"ID-B", bytesOf(4'000, 32)},
                                                        {"ID-C", bytesOf(5'000, 33)},
                                                        {"ID-D", bytesOf(6'000, 34)}};
  auto send = [&](const std::string& identity) {
    return phone->sendLivePhoto(
        phone->makeLiveHeader(receiver.shootingID, identity + ".JPG", sent[identity].size(), identity),
        sent[identity]);
  };
  ASSERT_TRUE(send("ID-A"));
  ASSERT_TRUE(firstSync.waitArrived());
  for (const std::string identity : {"ID-B", "ID-C", "ID-D", "ID-B"}) ASSERT_TRUE(send(identity));
  // Every photo is whole and staged before the lane goes on.
  const auto staged = [&] {
    return std::distance(fs::directory_iterator(staging), fs::directory_iterator{});
  };
  ASSERT_TRUE(MainQueue::runUntil([&] { return staged() == 5; }, 10s));
  const int syncsBefore = folderSyncs.load();
  const int writesBefore = writes.load();
  firstSync.open();

  std::vector<std::pair<std::string, std::string>> answers;
  for (int i = 0; i < 5; ++i) {
    auto result = phone->waitForPhotoResult();
    ASSERT_TRUE(result) << i;
    answers.emplace_back(result->sourceIdentity, result->reason);
  }
  const std::vector<std::pair<std::string, std::string>> expected{{"ID-A", "committed"},
                                                                  {"ID-B", "committed"},
                                                                  {"ID-C", "committed"},
                                                                  {"ID-D", "committed"},
                                                                  {"ID-B", "duplicate"}};
  EXPECT_EQ(answers, expected);
  // A's own install and then one for B, C and D, which are recorded together: one write takes the
  // three (A's may have waited for them too), and the resend needs none.
  EXPECT_EQ(folderSyncs.load() - syncsBefore, 2);
  EXPECT_LE(writes.load() - writesBefore, 2);
  const auto onDisk = test::readShootingFile(receiver.library.path() / "Shootings" /
                                             receiver.shootingID.string() / "shooting.json");
  ASSERT_TRUE(onDisk);
  std::size_t received = 0;
  for (const auto& photo : onDisk->photos) {
    if (!photo.receiptIdentity || !sent.contains(*photo.receiptIdentity)) continue;
    ++received;
    EXPECT_EQ(readAll(receiver.original(photo.committedName)), sent[*photo.receiptIdentity]);
  }
  EXPECT_EQ(received, 4u);
  EXPECT_TRUE(fs::is_empty(staging));
}

// Several photos of one phone waiting for one write that fails: each is answered "commitFailed", none
// stays in the shooting or in Originals, and each sent again is a fresh commit.
TEST(ReceiverLiveBridge, AFailedWriteFailsEveryPhotoItHeldAndEachResendCommitsAfresh) {
  LiveReceiver receiver;
  auto phone = receiver.pairedPhone("PHONE-A");
  ASSERT_TRUE(phone->join(receiver.shootingID));
  test::TestGate firstWrite;
  // The first write is held; the next one fails; the faults are spent after that.
  test::ScopedFileFault held({FileOperation::rename, 0, "shooting.json", 0, 1, [&] { firstWrite.pass(); }});
  test::ScopedFileFault fails({FileOperation::rename, EIO, "shooting.json", 0, 1});

  std::map<std::string, std::vector<std::uint8_t>> sent{
      {"ID-A", bytesOf(3'000, 21)}, {"ID-B", bytesOf(4'000, 22)}, {"ID-C", bytesOf(5'000, 23)}};
  auto header = [&](const std::string& identity) {
    return phone->makeLiveHeader(receiver.shootingID, identity + ".JPG", sent[identity].size(), identity);
  };
  ASSERT_TRUE(phone->sendLivePhoto(header("ID-A"), sent["ID-A"]));
  ASSERT_TRUE(firstWrite.waitArrived());
  ASSERT_TRUE(phone->sendLivePhoto(header("ID-B"), sent["ID-B"]));
  ASSERT_TRUE(phone->sendLivePhoto(header("ID-C"), sent["ID-C"]));
  ASSERT_TRUE(MainQueue::runUntil([&] { return receiver.shooting().photos.size() == 3; }, 10s));
  firstWrite.open();

  std::vector<std::pair<std::string, std::string>> answers;
  for (int i = 0; i < 3; ++i) {
    auto result = phone->waitForPhotoResult();
    ASSERT_TRUE(result) << i;
    answers.emplace_back(result->sourceIdentity, result->reason);
  }
  const std::vector<std::pair<std::string, std::string>> expected{
      {"ID-A", "committed"}, {"ID-B", "commitFailed"}, {"ID-C", "commitFailed"}};
  EXPECT_EQ(answers, expected);
  const fs::path folder = receiver.library.path() / "Shootings" / receiver.shootingID.string();
  ASSERT_EQ(receiver.shooting().photos.size(), 1u);
  std::size_t originals = 0;
  for (const auto& entry : fs::directory_iterator(folder / "Originals")) originals += entry.is_regular_file();
  EXPECT_EQ(originals, 1u);

  for (const std::string identity : {"ID-B", "ID-C"}) {
    auto again = phone->commitLivePhoto(header(identity), sent[identity]);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->reason, "committed") << identity;
  }
  const auto onDisk = test::readShootingFile(folder / "shooting.json");
  ASSERT_TRUE(onDisk);
  ASSERT_EQ(onDisk->photos.size(), 3u);
  for (const auto& photo : onDisk->photos)
    EXPECT_EQ(readAll(folder / "Originals" / photo.committedName), sent[*photo.receiptIdentity]);
  EXPECT_TRUE(fs::is_empty(receiver.library.path() / "staging"));
}

// A staging file that cannot be created, a staging write or its final sync that fails on a full disk is
// answered "diskFull" (as the folder path says the disk is full); other errors stay "rejected" (create)
// or "interrupted" (write, sync). Nothing is committed
// or left staged, and the next photo is taken once there is room again.
TEST(ReceiverLiveBridge, AFullDiskWhileStagingIsAnsweredDiskFull) {
  struct Case {
    const char* identity;
    FileOperation operation;
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {"FULL-CREATE", FileOperation::open, ENOSPC, "diskFull"},
      {"EIO-CREATE", FileOperation::open, EIO, "rejected"},
      {"FULL-CHUNK", FileOperation::write, ENOSPC, "diskFull"},
      {"FULL-SYNC", FileOperation::fsync, ENOSPC, "diskFull"},
      {"EIO-CHUNK", FileOperation::write, EIO, "interrupted"},
      {"EIO-SYNC", FileOperation::fsync, EIO, "interrupted"},
  };
  LiveReceiver receiver;
  auto phone = receiver.pairedPhone("PHONE-F");
  ASSERT_TRUE(phone->join(receiver.shootingID));
  const auto bytes = bytesOf(5'000, 8);
  const std::string staging = (receiver.library.path() / "staging").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity);
    {
      test::ScopedFileFault full({c.operation, c.error, staging});
      auto result = phone->commitLivePhoto(
          phone->makeLiveHeader(receiver.shootingID, "F.JPG", bytes.size(), c.identity), bytes);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->result, LiveShootingPhotoAck::failed);
      EXPECT_EQ(result->reason, c.reason);
      EXPECT_EQ(result->sourceIdentity, c.identity);
    }
    EXPECT_TRUE(receiver.shooting().photos.empty());
    EXPECT_TRUE(fs::is_empty(receiver.library.path() / "staging"));
  }
  auto saved = phone->commitLivePhoto(
      phone->makeLiveHeader(receiver.shootingID, "F.JPG", bytes.size(), "ROOM"), bytes);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->result, LiveShootingPhotoAck::received) << saved->reason;
}

TEST(ReceiverLiveBridge, AnUnpairedPhonesHeaderIsAnsweredUnauthenticated) {
  LiveReceiver receiver;
  ScriptedPhone::Options options;
  options.deviceID = "PHONE-U";
  options.wait = [](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return MainQueue::runUntil(condition, timeout);
  };
  auto phone = ScriptedPhone::connect({"127.0.0.1", receiver.harness->port()}, options);
  ASSERT_TRUE(phone->waitUntilReady());
  const auto bytes = bytesOf(10, 7);
  auto result =
      phone->commitLivePhoto(phone->makeLiveHeader(receiver.shootingID, "U.JPG", 10, "IDENT-U"), bytes);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->reason, "unauthenticated");
  EXPECT_TRUE(result->photoID.empty());
  EXPECT_TRUE(result->sourceIdentity.empty());
  EXPECT_NE(result->sessionID, receiver.shootingID);
  EXPECT_EQ(phone->receivedCount(MessageType::liveShootingPhotoResult), 1u) << "chunks get no answer";
}

}  // namespace
}  // namespace kelmora
