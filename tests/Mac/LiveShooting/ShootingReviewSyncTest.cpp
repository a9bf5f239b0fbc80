// Guards the marks that travel with a shooting: a pick made in the workspace must reach the shooting's
// file, the older of two shootings must win the pull, and a photo the review flags never heard of (a
// library switched to, a photo transferred in, a lost flag file) must keep its shooting's marks instead
// of having a blank review written over them; and a push that reads every shooting again for one mark.
#include "Mac/LiveShooting/ShootingReviewSync.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/LiveShooting/ReceiverLiveSide.hpp"
#include "Mac/LiveShooting/ReceiverShootingActions.hpp"
#include "Mac/LiveShooting/ShootingTransferPresenter.hpp"
#include "Mac/Presets/ShootingPresetStore.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

LiveShootingPhoto photo(const UUID& sessionID, std::string id) {
  LiveShootingPhoto p;
  p.photoID = std::move(id);
  p.sessionID = sessionID;
  p.sourceDeviceID = "file-import";
  p.filename = p.photoID + ".JPG";
  p.committedName = p.filename;
  p.receivedAt = Date::fromSecondsSince1970(1'700'000'000);
  return p;
}

PortableShootingReview review(bool pick, std::int64_t rating, std::optional<std::string> color = {}) {
  return PortableShootingReview{pick, false, rating, std::move(color), false};
}

class ShootingReviewSyncTest : public ::testing::Test {
 protected:
  ShootingReviewSyncTest() {
    older = test::makeShooting("Older", 1'000);
    older.photos = {photo(older.sessionID, "shared"), photo(older.sessionID, "o1")};
    older.reviews.emplace();
    (*older.reviews)["shared"] = review(false, 2, "blue");
    (*older.reviews)["o1"] = review(true, 5);
    (*older.reviews)["not-a-photo"] = review(false, 1);
    newer = test::makeShooting("Newer", 2'000);
    newer.photos = {photo(newer.sessionID, "shared"), photo(newer.sessionID, "n1"),
                    photo(newer.sessionID, "n2")};
    newer.reviews.emplace();
    (*newer.reviews)["shared"] = review(true, 4, "red");
    // Already past the load-time rewrite of old favourites, which would drop ratings and colours.
    older.favoritesMigrationVersion = newer.favoritesMigrationVersion = 1;
    olderFolder = test::placeShooting(library(), older);
    newerFolder = test::placeShooting(library(), newer);
    store = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{library(), std::nullopt});
    ShootingPhotoFlags::Options options;
    options.file = dir.path() / "support" / "shooting-photo-flags.json";
    options.center = &center;
    flags = ShootingPhotoFlags::make(std::move(options));
  }
  ~ShootingReviewSyncTest() override {
    MainQueue::runUntilIdle();
    test::flush(flags->persistQueue());  // writes still queued go before the folder does
  }

  fs::path library() const { return dir / "Test.kelmoralibrary"; }
  std::optional<PortableShootingReview> onDisk(const fs::path& folder, const std::string& id) {
    auto session = test::readShootingFile(folder / "shooting.json");
    if (!session || !session->reviews || !session->reviews->contains(id)) return std::nullopt;
    return session->reviews->at(id);
  }
  std::unique_ptr<ShootingReviewSync> makeSync() {
    return std::make_unique<ShootingReviewSync>(*store, *flags,
                                                [this](const std::set<std::string>& ids, Date at) {
                                                  noted.push_back({ids, at});
                                                });
  }

  test::XdgSandbox sandbox;  // a deleted shooting goes to the user's Trash
  test::TempDir dir{"review-sync"};
  LiveShootingSession older, newer;
  fs::path olderFolder, newerFolder;
  std::unique_ptr<LiveShootingStore> store;
  NotificationCenter center;
  std::shared_ptr<ShootingPhotoFlags> flags;
  std::vector<std::pair<std::set<std::string>, Date>> noted;
};

TEST_F(ShootingReviewSyncTest, PullAdoptsEveryShootingsMarksAndTheOlderShootingWins) {
  auto sync = makeSync();
  sync->pull();
  EXPECT_EQ(flags->record("shared").rating, 2);
  EXPECT_EQ(flags->record("shared").colorTag, ShootingColorTag::blue);
  EXPECT_TRUE(flags->record("o1").pick);
  EXPECT_EQ(flags->record("not-a-photo").rating, 1);
  sync->push();  // nothing differs from what was adopted, except the newer shooting's "shared"
  EXPECT_EQ(onDisk(newerFolder, "shared"), review(false, 2, "blue"));
  EXPECT_EQ(onDisk(olderFolder, "not-a-photo"), review(false, 1));
  EXPECT_FALSE(onDisk(newerFolder, "n1"));  // no record, no review: nothing written
}

TEST_F(ShootingReviewSyncTest, APickInTheWorkspaceReachesTheShootingFileAndOnlyThatPhotoIsNoted) {
  auto sync = makeSync();
  sync->pull();
  sync->push();
  noted.clear();
  flags->setPick({"n1"}, true);
  sync->push();
  EXPECT_EQ(onDisk(newerFolder, "n1"), review(true, 0));
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].first, std::set<std::string>{"n1"});
  const auto stored = store->session(newer.sessionID);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->updatedAt, noted[0].second);
  for (const auto& p : stored->photos) {
    if (p.photoID == "n1") {
      EXPECT_EQ(p.contentModifiedAt, noted[0].second);
    }
  }
  noted.clear();
  sync->push();
  EXPECT_TRUE(noted.empty());  // in line now: no second write
}

TEST_F(ShootingReviewSyncTest, APushReadsOnlyTheShootingsThatChangedAndStillCarriesEveryMark) {
  auto sync = makeSync();
  sync->pull();
  sync->push();  // writes the newer shooting's "shared", which the next push reads once
  EXPECT_EQ(sync->shootingReads(), 2u);
  sync->push();
  EXPECT_EQ(sync->shootingReads(), 3u);
  sync->push();
  EXPECT_EQ(sync->shootingReads(), 3u) << "nothing changed";

  // A mark in one shooting reads nothing to reach it; the write it made is read once afterwards.
  flags->setRating({"o1"}, 3);
  sync->push();
  EXPECT_EQ(onDisk(olderFolder, "o1"), review(true, 3));
  EXPECT_EQ(sync->shootingReads(), 3u);
  sync->push();
  EXPECT_EQ(sync->shootingReads(), 4u);

  // A mark of a photo that two shootings hold reaches both.
  flags->setColor({"shared"}, ShootingColorTag::green);
  sync->push();
  EXPECT_EQ(onDisk(olderFolder, "shared")->colorTag, "green");
  EXPECT_EQ(onDisk(newerFolder, "shared")->colorTag, "green");

  // A photo that arrives in a shooting with marks of its own is adopted, as on the first push.
  auto changed = *store->session(newer.sessionID);
  changed.photos.push_back(photo(newer.sessionID, "n3"));
  (*changed.reviews)["n3"] = review(false, 4);
  ASSERT_TRUE(store->save(changed));
  sync->push();
  EXPECT_EQ(flags->record("n3").rating, 4);
  EXPECT_EQ(onDisk(newerFolder, "n3"), review(false, 4));
}

// Regression: a photo without a flag record had a blank review pushed over its shooting's marks.
TEST_F(ShootingReviewSyncTest, APhotoTheFlagsNeverHeardOfKeepsItsShootingsMarks) {
  auto sync = makeSync();  // no pull: as after a library switch or a lost flag file
  flags->setPick({"n2"}, true);
  sync->push();
  EXPECT_EQ(onDisk(newerFolder, "shared"), review(true, 4, "red"));
  EXPECT_EQ(onDisk(olderFolder, "o1"), review(true, 5));
  EXPECT_EQ(flags->record("o1"), ShootingReviewRecord::adopting(review(true, 5), std::nullopt));
  EXPECT_EQ(onDisk(newerFolder, "n2"), review(true, 0));
}

TEST_F(ShootingReviewSyncTest, TheLiveSidePullsWhenBuiltPushesOnEachChangeAndServesTheActionsHooks) {
  ShootingPresetStore presets(dir / "presets.json");
  ReceiverLiveSide::Environment environment;
  environment.store = store.get();
  environment.presets = &presets;
  environment.flags = flags.get();
  environment.notifications = &center;
  environment.catalogDirectory = dir / "support";
  environment.stagingDirectory = dir / "staging";
  environment.mountTable = dir / "mounts";
  std::ofstream(dir / "mounts") << "";
  std::set<std::string> notedIDs;
  environment.noteContentModified = [&](const std::set<std::string>& ids, Date) {
    notedIDs.insert(ids.begin(), ids.end());
  };
  auto live = ReceiverLiveSide::create(std::move(environment));
  EXPECT_EQ(flags->record("shared").rating, 2);  // pulled at creation

  flags->setRating({"n1"}, 3);
  MainQueue::runUntilIdle();
  EXPECT_EQ(onDisk(newerFolder, "n1"), review(false, 3));
  // The first push also gives the newer shooting the older one's marks of the shared photo.
  EXPECT_EQ(notedIDs, (std::set<std::string>{"n1", "shared"}));

  // A duplicate adopts its copied marks; a deletion forgets the deleted photos' marks, and the photo
  // the other shooting shares keeps its marks there.
  live->shootingActions().duplicateLiveShooting(newer.sessionID);
  ASSERT_TRUE(test::runMainUntil([&] { return store->sessions().size() == 3; }));
  MainQueue::runUntilIdle();
  std::optional<LiveShootingSession> copy;
  for (const auto& s : store->sessions()) {
    if (s.sessionID != older.sessionID && s.sessionID != newer.sessionID) copy = s;
  }
  ASSERT_TRUE(copy && copy->reviews);
  // The copy's photos have keys of their own; the adoption follows the store's insert on the main queue.
  ASSERT_TRUE(test::runMainUntil([&] {
    return std::ranges::all_of(
        *copy->reviews, [&](const auto& entry) { return flags->storedRecord(entry.first).has_value(); });
  }));
  for (const auto& [id, copied] : *copy->reviews) {
    EXPECT_FALSE(newer.photo(id)) << "a duplicate shares no photo key with its source";
    EXPECT_EQ(PortableShootingReview::from(flags->record(id)), copied);
  }

  live->shootingActions().deleteLiveShooting(older.sessionID);
  ASSERT_TRUE(test::runMainUntil([&] { return !flags->storedRecord("o1"); }));
  MainQueue::runUntilIdle();
  EXPECT_EQ(onDisk(newerFolder, "shared"), review(false, 2, "blue"));
  EXPECT_EQ(flags->record("shared").rating, 2);
  live.reset();
  flags->setRating({"n2"}, 1);
  MainQueue::runUntilIdle();
  EXPECT_FALSE(onDisk(newerFolder, "n2"));  // no push once the live side is gone
}

// Regression: only the first library's marks were pulled; after a switch the flags knew none of the new
// library's photos.
TEST_F(ShootingReviewSyncTest, ASwitchToAnotherLibraryPullsItsMarks) {
  const fs::path second = dir / "Second.kelmoralibrary";
  ASSERT_TRUE(LibraryManifestStorage::write(KelmoraLibraryManifest::make(Date::now()), second));
  auto elsewhere = test::makeShooting("Elsewhere", 3'000);
  elsewhere.photos = {photo(elsewhere.sessionID, "e1")};
  elsewhere.reviews.emplace();
  (*elsewhere.reviews)["e1"] = review(true, 3, "green");
  elsewhere.favoritesMigrationVersion = 1;
  test::placeShooting(second, elsewhere);

  ShootingPresetStore presets(dir / "presets.json");
  ReceiverLiveSide::Environment environment;
  environment.store = store.get();
  environment.presets = &presets;
  environment.flags = flags.get();
  environment.notifications = &center;
  environment.catalogDirectory = dir / "support";
  environment.stagingDirectory = dir / "staging";
  environment.mountTable = dir / "mounts";
  std::ofstream(dir / "mounts") << "";
  auto live = ReceiverLiveSide::create(std::move(environment));
  EXPECT_FALSE(flags->storedRecord("e1"));

  live->shootingActions().openShootingLibrary(second);
  MainQueue::runUntilIdle();
  ASSERT_TRUE(store->session(elsewhere.sessionID)) << "the store is on the second library";
  ASSERT_TRUE(flags->storedRecord("e1")) << "pulled right after the switch";
  EXPECT_EQ(PortableShootingReview::from(flags->record("e1")), review(true, 3, "green"));
}

TEST_F(ShootingReviewSyncTest, APhotoTransferBringsItsCopiedMarksIntoTheFlagsUnderTheNewKey) {
  ShootingPresetStore presets(dir / "presets.json");
  ReceiverLiveSide::Environment environment;
  environment.store = store.get();
  environment.presets = &presets;
  environment.flags = flags.get();
  environment.notifications = &center;
  environment.catalogDirectory = dir / "support";
  environment.stagingDirectory = dir / "staging";
  environment.mountTable = dir / "mounts";
  std::ofstream(dir / "mounts") << "";
  auto live = ReceiverLiveSide::create(std::move(environment));
  fs::create_directories(newerFolder / "Originals");
  std::ofstream(newerFolder / "Originals" / "shared.JPG") << "jpeg bytes";

  live->transfer()->start(newer.sessionID, older.sessionID, {"shared"}, false);
  ASSERT_TRUE(test::runMainUntil([&] {
    const auto& s = live->transfer()->snapshot.value();
    return s && s->phase == LibraryShootTransferPhase::finished;
  }));
  const auto& done = *live->transfer()->snapshot.value();
  ASSERT_EQ(done.transferred.size(), 1u);
  const std::string key = done.transferred[0].destinationPhotoID;
  EXPECT_NE(key, "shared");
  ASSERT_TRUE(flags->storedRecord(key)) << "adopted at once, as a duplicate's marks are";
  EXPECT_EQ(PortableShootingReview::from(flags->record(key)), review(true, 4, "red"));

  // A later change of another photo's marks leaves the copied marks as they are.
  flags->setRating({"n1"}, 2);
  MainQueue::runUntilIdle();
  EXPECT_EQ(onDisk(olderFolder, key), review(true, 4, "red"));
}

}  // namespace
}  // namespace kelmora
