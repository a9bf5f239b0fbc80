// Guards against the store's writer losing what it acknowledged: a commit answered "received" that is
// not in shooting.json (or gone after a restart) when commits from several threads share writes and one
// of those writes fails, a failed commit left in the record, and a review mark made while a write is in
// flight that never reaches the disk or makes the window wait for that write.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingPhotoVersions.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

struct WriterTest : ::testing::Test {
  test::TempDir dir;
  UUID sessionID;

  fs::path shootingFile() const { return dir / "Shootings" / sessionID.string() / "shooting.json"; }
  std::set<std::string> photoIDsOnDisk() const {
    std::set<std::string> ids;
    if (auto session = test::readShootingFile(shootingFile())) {
      for (const auto& photo : session->photos) ids.insert(photo.photoID);
    }
    return ids;
  }
};

TEST_F(WriterTest, CommitsFromFourThreadsWithAFailedWriteKeepEveryAcknowledgedPhotoAndNoOther) {
  auto shooting = test::makeShooting("Live", 1'000, LiveShootingLifecycle::active);
  sessionID = shooting.sessionID;
  test::placeShooting(dir.path(), shooting);
  auto store = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{dir.path(), std::nullopt});
  fs::create_directories(dir / "staging");

  constexpr int kThreads = 4;
  constexpr int kPerThread = 50;
  auto request = [&](int thread, int index) {
    const std::string device = "phone-" + std::to_string(thread);
    const std::string identity = "IMG_" + std::to_string(index);
    ShootingIntake::CommitRequest r;
    r.sessionID = sessionID;
    r.sourceURL = dir / "staging" / (device + "-" + identity);
    EXPECT_TRUE(FileSystem::writeAtomically(r.sourceURL, device + " " + identity));
    r.sourceDeviceID = device;
    r.filename = identity + ".JPG";
    r.photoID = LiveShootingPhotoIdentity::photoID(sessionID, device, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::activeCapture();
    return r;
  };

  std::mutex resultsMutex;
  std::set<std::string> acknowledged;
  std::vector<std::pair<int, int>> failed;
  {
    // Writes 30 to 34 of shooting.json fail, in the middle of the run.
    test::ScopedFileFault fault({FileOperation::rename, EIO, "shooting.json", 30, 5});
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          auto outcome = store->intake().commitOriginal(request(t, i));
          std::lock_guard lock(resultsMutex);
          if (outcome) {
            EXPECT_EQ(outcome->kind, ShootingIntake::CommitOutcome::Kind::received);
            acknowledged.insert(outcome->photoID);
          } else {
            EXPECT_EQ(outcome.error(), StoreError::copyFailed);
            failed.emplace_back(t, i);
          }
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  // Each failed write held at least one commit, and each of those was answered as failed.
  EXPECT_GE(failed.size(), 5u);
  EXPECT_EQ(acknowledged.size() + failed.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(photoIDsOnDisk(), acknowledged);
  EXPECT_TRUE(store->unsaved().unsavedSessions().empty());
  std::set<std::string> held;
  const auto inMemory = *store->session(sessionID);
  for (const auto& photo : inMemory.photos) held.insert(photo.photoID);
  EXPECT_EQ(held, acknowledged);
  // A failed commit leaves no original behind; an acknowledged one has its file.
  for (const auto& photo : inMemory.photos) {
    EXPECT_TRUE(store->places().originalURL(sessionID, photo.committedName)) << photo.photoID;
  }
  std::error_code ec;
  EXPECT_EQ(static_cast<std::size_t>(std::distance(
                fs::directory_iterator(dir / "Shootings" / sessionID.string() / "Originals", ec),
                fs::directory_iterator())),
            acknowledged.size());

  // After a restart every acknowledged photo is there, and the failed ones commit as new photos.
  store.reset();
  store = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{dir.path(), std::nullopt});
  held.clear();
  const auto reopened = *store->session(sessionID);
  for (const auto& photo : reopened.photos) held.insert(photo.photoID);
  EXPECT_EQ(held, acknowledged);
  for (const auto& [t, i] : failed) {
    auto outcome = store->intake().commitOriginal(request(t, i));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, ShootingIntake::CommitOutcome::Kind::received);
  }
  EXPECT_EQ(photoIDsOnDisk().size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST_F(WriterTest, AReviewMarkMadeWhileAWriteIsInFlightReturnsAtOnceAndIsInTheNextWrite) {
  auto shooting = test::makeShooting("Review", 1'000);
  sessionID = shooting.sessionID;
  for (const char* id : {"a", "b"}) {
    LiveShootingPhoto photo;
    photo.photoID = id;
    photo.sessionID = sessionID;
    shooting.photos.push_back(photo);
  }
  LiveShootingStore::Locations locations{dir.path(), std::nullopt};
  locations.writesBehind = true;
  LiveShootingStore store(std::move(locations));
  ASSERT_TRUE(store.save(shooting));

  std::promise<void> inFlight;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> writes{0};
  std::atomic<bool> waitedTooLong{false};
  std::optional<LiveShootingSession> beforeSecondWrite;
  PortableShootingReview picked = PortableShootingReview::blank();
  picked.rating = 4;
  PortableShootingReview rejected = PortableShootingReview::blank();
  rejected.rating = 1;
  {
    // Each write of shooting.json passes here just before its rename; the first one waits.
    test::ScopedFileFault hold({FileOperation::rename, 0, "shooting.json", 0, -1, [&] {
                                  const int write = ++writes;
                                  if (write == 1) {
                                    inFlight.set_value();
                                    if (released.wait_for(test::kQueueTestTimeout) !=
                                        std::future_status::ready)
                                      waitedTooLong = true;
                                  } else if (write == 2) {
                                    beforeSecondWrite = test::readShootingFile(shootingFile());
                                  }
                                }});
    ASSERT_TRUE(store.edits().setReview(sessionID, "a", picked));
    inFlight.get_future().wait();
    // The first write is held on the writer's thread; this mark must not wait for it.
    ASSERT_TRUE(store.edits().setReview(sessionID, "b", rejected));
    release.set_value();
    store.flushWrites();
  }
  EXPECT_FALSE(waitedTooLong);
  EXPECT_EQ(writes, 2);
  ASSERT_TRUE(beforeSecondWrite);
  EXPECT_EQ(beforeSecondWrite->reviews->at("a"), picked);
  EXPECT_FALSE(beforeSecondWrite->reviews->contains("b"));
  auto onDisk = test::readShootingFile(shootingFile());
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->reviews->at("a"), picked);
  EXPECT_EQ(onDisk->reviews->at("b"), rejected);
  EXPECT_EQ(*onDisk, *store.session(sessionID));
}

struct Road {
  const char* what;
  std::function<void(LiveShootingStore&, const LiveShootingSession&)> change;
};

// A write that follows commits looks only at the committed photos; a change of any other kind made
// between two commits must still reach the next write. Each road runs between two commits, and after
// every commit the file holds the bytes of the record held in memory.
TEST_F(WriterTest, AChangeMadeBetweenCommitsThroughAnyRoadIsInTheNextCommitsWrite) {
  PortableShootingReview picked = PortableShootingReview::blank();
  picked.rating = 5;
  const std::vector<Road> roads = {
      {"nothing", [](auto&, const auto&) {}},
      {"a review mark",
       [&](auto& store, const auto& s) {
         store.edits().setReview(s.sessionID, s.photos[1].photoID, picked);
       }},
      {"an edit",
       [](auto& store, const auto& s) {
         store.edits().setEdit(s.sessionID, s.photos[2].photoID,
                               PortableDepthEdit{0.5, 0.5, 0.25f, 4.0f, 1.0f});
       }},
      {"the photos reordered",
       [](auto& store, const auto& s) {
         std::vector<std::string> ids;
         for (const auto& photo : s.photos) ids.insert(ids.begin(), photo.photoID);
         EXPECT_TRUE(store.edits().reorderPhotos(s.sessionID, ids));
       }},
      {"a photo moved to another group",
       [](auto& store, const auto& s) {
         EXPECT_EQ(store.lifecycle().reassignPhotos(s.sessionID, {s.photos[0].photoID}, s.groups[1].groupID),
                   1);
       }},
      {"an attribute value assigned",
       [](auto& store, const auto& s) {
         EXPECT_TRUE(store.attributes().assignAttribute(s.sessionID, {s.photos[1].photoID}, fixture::uuid(30),
                                                        fixture::uuid(32)));
       }},
      {"trashed photos forgotten",
       [](auto& store, const auto& s) {
         EXPECT_FALSE(store.versions().forgetTrashedPhotos(s.sessionID, {s.photos[2].photoID}).empty());
       }},
      {"the whole record saved with a photo changed",
       [](auto& store, const auto& s) {
         auto copy = s;
         copy.photos[0].filename = "renamed.jpg";
         EXPECT_TRUE(store.save(copy));
       }},
      {"a first round running, which each commit's arrival joins",
       [](auto& store, const auto& s) {
         auto copy = s;
         for (auto& [key, cursor] : *copy.selectionCursors) {
           cursor.round = 1;
           cursor.phase = PhotoSelectionPhase::running;
         }
         EXPECT_TRUE(store.save(copy));
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    const fs::path root = dir / road.what;
    auto shooting = fixture::fullShooting(4);
    shooting.sessionID = UUID::random();
    for (auto& photo : shooting.photos) photo.sessionID = shooting.sessionID;
    sessionID = shooting.sessionID;
    test::placeShooting(root, shooting);
    LiveShootingStore store(LiveShootingStore::Locations{root, std::nullopt});
    fs::create_directories(root / "staging");
    const fs::path file = root / "Shootings" / sessionID.string() / "shooting.json";
    auto commit = [&](const std::string& identity) {
      auto outcome =
          store.intake().commitOriginal(test::phonePhotoRequest(root / "staging", sessionID, identity));
      ASSERT_TRUE(outcome);
      ASSERT_EQ(outcome->kind, ShootingIntake::CommitOutcome::Kind::received);
      EXPECT_EQ(test::readText(file), *ShootingStorageEngine::encode(*store.session(sessionID)));
    };
    commit("IMG_1");
    commit("IMG_2");
    road.change(store, *store.session(sessionID));
    commit("IMG_3");
    commit("IMG_4");
  }
}

// Several commits held by one write that fails are all taken back; the commits after it, written on
// the strength of what was committed since, leave the file equal to the record.
TEST_F(WriterTest, AFailedWriteOfSeveralCommitsIsTakenBackWholeAndLaterCommitsStillWriteTheRecord) {
  auto shooting = fixture::fullShooting(4);
  sessionID = shooting.sessionID;
  test::placeShooting(dir.path(), shooting);
  LiveShootingStore store(LiveShootingStore::Locations{dir.path(), std::nullopt});
  fs::create_directories(dir / "staging");
  ASSERT_TRUE(store.intake().commitOriginal(test::phonePhotoRequest(dir / "staging", sessionID, "IMG_0")));

  std::vector<ShootingIntake::CommitRequest> batch;
  for (const char* identity : {"IMG_1", "IMG_2", "IMG_3"})
    batch.push_back(test::phonePhotoRequest(dir / "staging", sessionID, identity));
  {
    test::ScopedFileFault fault({FileOperation::rename, EIO, "shooting.json", 0, 1});
    for (const auto& answer : store.intake().commitOriginals(batch)) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), StoreError::copyFailed);
    }
  }
  ASSERT_TRUE(store.intake().commitOriginal(test::phonePhotoRequest(dir / "staging", sessionID, "IMG_4")));
  EXPECT_EQ(test::readText(shootingFile()), *ShootingStorageEngine::encode(*store.session(sessionID)));
  const auto ids = photoIDsOnDisk();
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_TRUE(ids.contains(LiveShootingPhotoIdentity::photoID(sessionID, "phone", "IMG_4")));
  EXPECT_FALSE(ids.contains(LiveShootingPhotoIdentity::photoID(sessionID, "phone", "IMG_2")));

  // Sent again, the taken-back photos are fresh commits.
  for (auto& request : batch)
    request = test::phonePhotoRequest(dir / "staging", sessionID, request.receiptIdentity.value());
  for (const auto& answer : store.intake().commitOriginals(batch)) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, ShootingIntake::CommitOutcome::Kind::received);
  }
  EXPECT_EQ(test::readText(shootingFile()), *ShootingStorageEngine::encode(*store.session(sessionID)));
  EXPECT_EQ(photoIDsOnDisk().size(), 9u);
}

// Each write repeats what its record kept from the write before and writes the rest: a write whose
// file is not the record byte for byte (a stale part kept, a tail left past the end), or a failed step
// that leaves the next writes a wrong copy, loses what the phones were told was saved.
TEST_F(WriterTest, EveryWriteIsTheRecordByteForByteAndAFailedStepOnTheWayKeepsOnlyWhatWasAcknowledged) {
  const std::vector<FileFault> faults{
      {FileOperation::write, ENOSPC, "shooting.json", 0, 1},
      {FileOperation::fsync, EIO, "shooting.json", 0, 1},
      {FileOperation::link, EIO, "shooting.json", 0, 1},
      {FileOperation::rename, EIO, "shooting.json", 0, 1},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault.operation));
    test::TempDir root{"kelmora-writer-steps"};
    // Its photos have versions, so each commit changes the record in its middle as well as at its end;
    // and it is large enough (some 5 MB) to be written in parts.
    auto shooting = fixture::plainShooting(4'000);
    shooting.state = LiveShootingLifecycle::active;
    sessionID = shooting.sessionID;
    test::placeShooting(root.path(), shooting);
    const fs::path file = root / "Shootings" / sessionID.string() / "shooting.json";
    // Every commit a whole write: a record this large otherwise takes its commits through the journal.
    LiveShootingStore::Locations wholeWrites{root.path(), std::nullopt};
    wholeWrites.commitJournalFromBytes = std::numeric_limits<std::size_t>::max();
    auto store = std::make_unique<LiveShootingStore>(wholeWrites);
    fs::create_directories(root / "staging");
    std::set<std::string> acknowledged;
    std::set<std::string> refused;
    for (int i = 0; i < 12; ++i) {
      const std::string identity = "IMG_" + std::to_string(i);
      std::optional<test::ScopedFileFault> failing;
      if (i == 6) failing.emplace(fault);
      auto outcome =
          store->intake().commitOriginal(test::phonePhotoRequest(root / "staging", sessionID, identity));
      const std::string photoID = LiveShootingPhotoIdentity::photoID(sessionID, "phone", identity);
      (outcome ? acknowledged : refused).insert(photoID);
      ASSERT_EQ(test::readText(file), *ShootingStorageEngine::encode(*store->session(sessionID))) << i;
    }
    EXPECT_EQ(refused.size(), 1u);
    store.reset();
    store = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{root.path(), std::nullopt});
    std::set<std::string> reopened;
    const auto held = *store->session(sessionID);
    for (const auto& photo : held.photos)
      if (photo.photoID.find("-phone-") != std::string::npos) reopened.insert(photo.photoID);
    EXPECT_EQ(reopened, acknowledged);
  }
}

// Photos said to be on their way may hold the writer's queue, never a commit for good: a photo that
// never comes (its connection stalled) does not keep the others from being written and answered, and
// a caller who waits for a write is not held behind it.
TEST_F(WriterTest, APhotoOnItsWayThatNeverComesKeepsNoCommitFromItsWrite) {
  auto shooting = fixture::fullShooting(4);
  sessionID = shooting.sessionID;
  test::placeShooting(dir.path(), shooting);
  LiveShootingStore store(LiveShootingStore::Locations{dir.path(), std::nullopt});
  fs::create_directories(dir / "staging");

  const auto stalled = store.intake().expectCommit(sessionID);
  std::vector<ShootingIntake::CommitInFlight> begun;
  std::atomic<int> written{0};
  for (const char* identity : {"IMG_1", "IMG_2", "IMG_3"}) {
    auto onItsWay = store.intake().expectCommit(sessionID);
    begun.push_back(store.intake().beginCommitOriginal(
        test::phonePhotoRequest(dir / "staging", sessionID, identity), [&written] {
          ++written;
          written.notify_all();
        }));
  }
  for (auto& commit : begun) {
    auto answer = store.intake().finishCommitOriginal(std::move(commit));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, ShootingIntake::CommitOutcome::Kind::received);
  }
  // The writer tells each commit's caller after the write, once it let go of the store's lock: a
  // finished answer may come back before its call did.
  for (int seen = written; seen < 3; seen = written) written.wait(seen);
  EXPECT_EQ(written, 3);
  auto waited = store.intake().commitOriginal(test::phonePhotoRequest(dir / "staging", sessionID, "IMG_4"));
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->kind, ShootingIntake::CommitOutcome::Kind::received);
  EXPECT_EQ(photoIDsOnDisk().size(), 8u);
  EXPECT_EQ(test::readText(shootingFile()), *ShootingStorageEngine::encode(*store.session(sessionID)));
}

}  // namespace
}  // namespace kelmora
