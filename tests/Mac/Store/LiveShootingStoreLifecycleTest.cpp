// Guards against a second active shooting, generations that do not count up, joins that are lost or
// duplicated, a disconnect that misses the entry the join stored, group moves that touch photos they
// should not, and a shooting made live in a folder that cannot be written.

#include <gtest/gtest.h>

#include <cerrno>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Gives each test a store on an empty temporary root, with no old folder to migrate. The directory
// is declared before the store because the store is built from its path and has to be destroyed
// first.
struct LifecycleTest : ::testing::Test {
  test::TempDir dir;
  LiveShootingStore store{{dir.path(), std::nullopt}};

  // Reads the file without going through the store, so a change that was made only in memory fails
  // the test.
  std::optional<LiveShootingSession> onDisk(const UUID& id) {
    return test::readShootingFile(dir / "Shootings" / id.string() / "shooting.json");
  }
};

TEST_F(LifecycleTest, CreateDormantTrimsTheNameAndPersistsAnEndedLibraryShooting) {
  // A name of nothing but whitespace trims to empty and gets the default name; otherwise only the
  // outer whitespace goes.
  for (auto [given, expected] : {std::pair{" \n\t ", "Live Shooting"}, std::pair{"  Studio  ", "Studio"}}) {
    auto created = store.lifecycle().createDormant(given, Date::fromSecondsSince1970(100));
    EXPECT_EQ(created.name, expected);
    EXPECT_EQ(created.state, LiveShootingLifecycle::ended);
    EXPECT_EQ(created.activeGroupGeneration, 0);
    EXPECT_EQ(created.favoritesMigrationVersion, 1);
    EXPECT_EQ(created.storage, ShootingStorageRecord::library());
    EXPECT_EQ(created.createdAt, Date::fromSecondsSince1970(100));
    // Compares the whole value, so the returned shooting must be exactly what was written, with no
    // field filled in afterwards.
    EXPECT_EQ(onDisk(created.sessionID), created);
  }
}

TEST_F(LifecycleTest, ReactivateRefusesWhileAnotherIsActiveAndCountsTheGenerationUp) {
  auto first = store.lifecycle().createDormant("one", Date::now());
  auto second = store.lifecycle().createDormant("two", Date::now());
  auto live = store.lifecycle().reactivate(first.sessionID);
  ASSERT_TRUE(live);
  // Creation leaves the generation at 0 and the first activation makes it 1. The three refused
  // calls below must not count, which is why the activation after the end gives 2 and not 4 or 5.
  EXPECT_EQ(live->activeGroupGeneration, 1);
  EXPECT_FALSE(store.lifecycle().reactivate(first.sessionID));   // not ended
  // The second shooting is ended and could be activated by itself, so only the first one being
  // live can cause this refusal.
  EXPECT_FALSE(store.lifecycle().reactivate(second.sessionID));  // another is active
  EXPECT_FALSE(store.lifecycle().reactivate(UUID::random()));
  // A refusal must not touch the shooting, not even its time of change.
  EXPECT_EQ(store.session(second.sessionID)->updatedAt, second.updatedAt);
  store.lifecycle().end(first.sessionID);
  EXPECT_EQ(onDisk(first.sessionID)->state, LiveShootingLifecycle::ended);
  EXPECT_EQ(store.lifecycle().reactivate(first.sessionID)->activeGroupGeneration, 2);
}

TEST_F(LifecycleTest, ReactivateRefusesAFolderThatCannotBeWritten) {
  auto dormant = store.lifecycle().createDormant("ro", Date::now());
  const auto container = dir / "Shootings" / dormant.sessionID.string();
  const auto before = test::readText(container / "shooting.json");
  {
    // A read-only folder, as the fault seam makes it even for root.
    test::ScopedFileFault readOnly({FileOperation::open, EROFS, container.string()});
    // The refusal must come before anything changes: the stored state stays ended and the file
    // keeps its exact text. The same call succeeds once the fault is gone, so a refusal leaves
    // nothing behind that blocks a later try.
    EXPECT_FALSE(store.lifecycle().reactivate(dormant.sessionID));
  }
  EXPECT_EQ(store.session(dormant.sessionID)->state, LiveShootingLifecycle::ended);
  EXPECT_EQ(test::readText(container / "shooting.json"), before);
  EXPECT_TRUE(store.lifecycle().reactivate(dormant.sessionID));
}

TEST_F(LifecycleTest, JoinsPersistTheTrimmedIDAndDisconnectMatchesItExactly) {
  auto shooting = store.lifecycle().createDormant("live", Date::now());
  EXPECT_EQ(store.lifecycle()
                .joinAuthenticated(shooting.sessionID, "dev", "dev", std::nullopt, "A")
                .decision.reason,
            "ended");
  ASSERT_TRUE(store.lifecycle().reactivate(shooting.sessionID));
  // Two IDs are passed and they disagree. The stored entry has to be "dev-1", the trimmed first
  // one, and "spoofed" must not appear.
  auto joined =
      store.lifecycle().joinAuthenticated(shooting.sessionID, " dev-1 ", "spoofed", std::nullopt, "Anna");
  EXPECT_EQ(joined.decision.result, LiveShootingJoinResult::joined);
  // The saved result is optional, so its presence is checked before its value is read.
  ASSERT_TRUE(joined.saved);
  EXPECT_TRUE(*joined.saved);
  // The same phone comes back without padding and with an empty name. It has to match the stored
  // entry instead of adding a second one, and the empty name must not replace "Anna".
  auto rejoined = store.lifecycle().joinAuthenticated(shooting.sessionID, "dev-1", "dev-1", std::nullopt, "");
  EXPECT_EQ(rejoined.decision.result, LiveShootingJoinResult::rejoined);
  auto stored = onDisk(shooting.sessionID);
  ASSERT_EQ(stored->participants.size(), 1u);
  EXPECT_EQ(stored->participants[0].deviceID, "dev-1");
  EXPECT_EQ(stored->participants[0].displayName, "Anna");

  // A padded ID names no phone; the stored one does.
  store.lifecycle().markDisconnected(shooting.sessionID, "  dev-1\n");
  EXPECT_EQ(onDisk(shooting.sessionID)->participants[0].connectionState,
            LiveShootingConnectionState::connected);
  store.lifecycle().markDisconnected(shooting.sessionID, "dev-1");
  EXPECT_EQ(onDisk(shooting.sessionID)->participants[0].connectionState,
            LiveShootingConnectionState::disconnected);
}

// The generation runs 0 at creation, 1 on reactivation, 2 with the group created as active, 3 when
// the same group is activated again and 4 when the active group is cleared. The unknown group adds
// nothing.
TEST_F(LifecycleTest, GroupsSortAfterTheLargestAndActivationCountsUp) {
  auto shooting = store.lifecycle().createDormant("groups", Date::now());
  EXPECT_FALSE(store.lifecycle().createGroup(shooting.sessionID, "A", true));  // ended: no active group
  // A group may be added to an ended shooting as long as it is not made active. Its sort order of
  // 0 also shows that the refused attempt before it left no group behind.
  auto first = store.lifecycle().createGroup(shooting.sessionID, " A ", false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sortOrder, 0);
  EXPECT_EQ(first->displayName, "A");
  ASSERT_TRUE(store.lifecycle().reactivate(shooting.sessionID));
  auto second = store.lifecycle().createGroup(shooting.sessionID, "B", true);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->sortOrder, 1);
  auto live = *store.session(shooting.sessionID);
  EXPECT_EQ(live.activeGroupID, second->groupID);
  EXPECT_EQ(live.activeGroupGeneration, 2);
  store.lifecycle().activateGroup(shooting.sessionID, second->groupID);  // the same group still counts
  store.lifecycle().activateGroup(shooting.sessionID, UUID::random());   // unknown: nothing
  EXPECT_EQ(store.session(shooting.sessionID)->activeGroupGeneration, 3);
  // No group is a valid choice: it clears the active group and counts as a change like any other.
  store.lifecycle().activateGroup(shooting.sessionID, std::nullopt);
  EXPECT_FALSE(onDisk(shooting.sessionID)->activeGroupID);
  EXPECT_EQ(onDisk(shooting.sessionID)->activeGroupGeneration, 4);
}

TEST_F(LifecycleTest, ReassignMovesOnlyChangedPhotosAndKeepsStoredState) {
  auto shooting = store.lifecycle().createDormant("photos", Date::now());
  auto group = *store.lifecycle().createGroup(shooting.sessionID, "G", false);
  auto session = *store.session(shooting.sessionID);
  // Leaves contentModifiedAt unset, so a value found there later shows that a reassignment touched
  // the photo.
  auto photo = [&](std::string id, LiveShootingStorageState state, std::optional<UUID> groupID) {
    LiveShootingPhoto p;
    p.photoID = std::move(id);
    p.sessionID = session.sessionID;
    p.storageState = state;
    p.groupID = groupID;
    return p;
  };
  session.photos = {photo("stored", LiveShootingStorageState::stored, std::nullopt),
                    photo("assigned", LiveShootingStorageState::assigned, group.groupID),
                    photo("in-group", LiveShootingStorageState::received, group.groupID)};
  ASSERT_TRUE(store.save(session));
  // The result counts photos that really changed. One is already in the target group and the other
  // does not exist, so neither counts.
  EXPECT_EQ(store.lifecycle().reassignPhotos(session.sessionID, {"in-group", "missing"}, group.groupID), 0);
  // An unknown target group moves nothing, so no photo can end up pointing to a group that does
  // not exist.
  EXPECT_EQ(store.lifecycle().reassignPhotos(session.sessionID, {"stored"}, UUID::random()), 0);
  // The ID is given twice but its photo changes once, so the count is 1.
  EXPECT_EQ(store.lifecycle().reassignPhotos(session.sessionID, {"stored", "stored"}, group.groupID), 1);
  // Taking a photo out of its group turns assigned back into received. A stored photo keeps its
  // state when it is moved, as checked below.
  EXPECT_EQ(store.lifecycle().reassignPhotos(session.sessionID, {"assigned"}, std::nullopt), 1);
  auto written = *onDisk(session.sessionID);
  EXPECT_EQ(written.photo("stored")->storageState, LiveShootingStorageState::stored);
  EXPECT_EQ(written.photo("stored")->groupID, group.groupID);
  EXPECT_TRUE(written.photo("stored")->contentModifiedAt);
  EXPECT_EQ(written.photo("assigned")->storageState, LiveShootingStorageState::received);
  EXPECT_FALSE(written.photo("in-group")->contentModifiedAt);
}

TEST(LiveShootingFocus, OpenedIsActiveOnlyWhenBothAreTheSame) {
  const auto a = UUID::random();
  // Two empty optionals compare equal, so comparing the IDs is not enough: nothing opened and
  // nothing active must still give false. The extra parentheses keep the macro from splitting its
  // argument at the comma inside the braces.
  EXPECT_FALSE((LiveShootingFocus{std::nullopt, std::nullopt}.openedIsActive()));
  EXPECT_FALSE((LiveShootingFocus{a, std::nullopt}.openedIsActive()));
  EXPECT_FALSE((LiveShootingFocus{std::nullopt, a}.openedIsActive()));
  EXPECT_FALSE((LiveShootingFocus{UUID::random(), a}.openedIsActive()));
  EXPECT_TRUE((LiveShootingFocus{a, a}.openedIsActive()));
}

}  // namespace
}  // namespace kelmora
