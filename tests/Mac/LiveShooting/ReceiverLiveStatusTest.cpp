// Guards against live status snapshots that name the wrong shooting or miss a change, against one
// directory push per change instead of one per main-queue turn, and against opening, closing or
// relocating the opened shooting leaving the workspace, the transfer presenter or the status behind.

#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"

#include <gtest/gtest.h>

#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "tests/Mac/LiveShooting/LiveStatusTestSupport.hpp"

namespace kelmora {
namespace {

using test::LiveStatusFixture;

// Joins the gtest base with the shared fixture, so status, store, coordinator, phones, workspace
// and the counters are plain members here. gtest builds a fresh object for each test, which is why
// the tests can compare counters such as transferResets with absolute numbers.
struct ReceiverLiveStatusTest : ::testing::Test, LiveStatusFixture {};

TEST_F(ReceiverLiveStatusTest, PublicationWithNothingLiveStillRebuildsHistoryAndAnnounces) {
  const auto ended = shootingWithPhotos("ended", 2);
  status->publishLiveShootingStatus();
  // drain() returns the announcements sent while it runs the main queue, so 1 means the request
  // led to exactly one publication even though no shooting is live or opened.
  EXPECT_EQ(drain(), 1);
  EXPECT_FALSE(status->liveShootingStatus.value());
  EXPECT_FALSE(status->openedLiveStatus.value());
  ASSERT_EQ(status->liveHistory->size(), 1u);
  EXPECT_EQ(status->liveHistory->front().sessionID, ended.sessionID);
  EXPECT_EQ(status->liveHistory->front().photoCount, 2);
  EXPECT_TRUE(status->liveHistory->front().ended);
  EXPECT_FALSE(status->liveHistory->front().storageUnavailable);
}

TEST_F(ReceiverLiveStatusTest, SnapshotsFollowTheActiveAndTheOpenedShootingAfterChanges) {
  const auto live = shootingWithPhotos("live", 1, true);
  const auto other = shootingWithPhotos("other", 3);
  phoneChoosesCaptureValues(live, "phone-b");
  // Opening asks for a publication itself: nothing here calls publishLiveShootingStatus() before
  // the drain that fills both snapshots.
  ASSERT_TRUE(status->openLiveShootingHistory(other.sessionID));
  drain();

  ASSERT_TRUE(status->liveShootingStatus.value());
  EXPECT_EQ(status->liveShootingStatus.value()->sessionID, live.sessionID);
  EXPECT_EQ(status->liveShootingStatus.value()->deviceActiveAttributes.size(), 1u);
  EXPECT_EQ(status->liveShootingStatus.value()->deviceActiveAttributes[0].sourceDeviceID, "phone-b");
  ASSERT_TRUE(status->openedLiveStatus.value());
  EXPECT_EQ(status->openedLiveStatus.value()->sessionID, other.sessionID);
  EXPECT_EQ(status->openedLiveStatus.value()->photoCount, 3);
  EXPECT_EQ(status->openedLiveStatus.value()->storage, store.places().storageStatus(other.sessionID));
  EXPECT_EQ(workspace.selectionReplaced, 1);
  // The focus holds the live shooting first and the opened one second; the two may differ, as they
  // do here.
  EXPECT_EQ((LiveShootingFocus{live.sessionID, other.sessionID}), status->liveFocus());

  // A change reaches the snapshots at the next publication; ending the live one empties its snapshot
  // but keeps the opened one.
  const auto group = store.lifecycle().createGroup(other.sessionID, "Portraits", false);
  ASSERT_TRUE(group);
  // One of the three photos moves into the new group, so the opened snapshot must come out with 1
  // photo in the group and 3 - 1 = 2 unassigned.
  store.lifecycle().reassignPhotos(other.sessionID, {"other-1"}, group->groupID);
  store.lifecycle().end(live.sessionID);
  status->publishLiveShootingStatus();
  drain();
  EXPECT_FALSE(status->liveShootingStatus.value());
  ASSERT_TRUE(status->openedLiveStatus.value());
  ASSERT_EQ(status->openedLiveStatus.value()->groups.size(), 1u);
  EXPECT_EQ(status->openedLiveStatus.value()->groups[0].photoCount, 1);
  EXPECT_EQ(status->openedLiveStatus.value()->unassignedCount, 2);
  // Ending a shooting does not take it out of the history, so both are still listed.
  EXPECT_EQ(status->liveHistory->size(), 2u);
}

TEST_F(ReceiverLiveStatusTest, ManyRequestsInOneTurnMakeOnePublication) {
  shootingWithPhotos("live", 1, true);
  int liveChanges = 0;
  // Without skipFirst the subscriber would also be handed the value held at subscription, and the
  // single change expected below would count as two.
  auto subscription =
      status->liveShootingStatus.subscribe([&](const auto&) { ++liveChanges; }, {.skipFirst = true});
  for (int i = 0; i < 5; ++i) status->publishLiveShootingStatus();
  EXPECT_TRUE(status->publicationPending());
  EXPECT_TRUE(phones.kinds.empty());  // nothing goes out before the turn
  EXPECT_EQ(drain(), 1);
  EXPECT_EQ(liveChanges, 1);
  EXPECT_EQ(phones.kinds, (std::vector<int>{31, 31, 34, 41, 42, 33}));  // announcement, then the shooting
  EXPECT_FALSE(status->publicationPending());

  // A request made while publishing (a workspace hook changing the shooting) is answered next turn,
  // not lost.
  bool requestedDuringFlush = false;
  // No shooting is opened in this test, so this relies on the opened snapshot notifying its
  // subscribers on publication even when it stays empty.
  auto again = status->openedLiveStatus.subscribe(
      [&](const auto&) {
        // The flag limits this to one extra request. Without it every publication that notifies
        // would ask for another, and the queue would not run dry.
        if (!requestedDuringFlush) {
          requestedDuringFlush = true;
          status->publishLiveShootingStatus();
        }
      },
      {.skipFirst = true});
  status->publishLiveShootingStatus();
  // One publication for the request above and one for the request made from inside it. Clearing
  // the pending mark only after the subscribers had run would drop the second and give 1.
  EXPECT_EQ(drain(), 2);

  // A flush asked for directly publishes at once, and the scheduled turn then has nothing left to do.
  status->publishLiveShootingStatus();
  status->flushPendingPublication();
  // phones.announcements runs over the whole test: 1 from the five merged requests, 2 from the
  // nested pair and 1 from this direct flush.
  EXPECT_EQ(phones.announcements, 4);
  EXPECT_EQ(drain(), 0);
}

TEST_F(ReceiverLiveStatusTest, AttributeOnlyRefreshTouchesOnlySnapshotsThatStillNameTheirShooting) {
  const auto live = shootingWithPhotos("live", 1, true);
  // The live shooting is also the opened one, so two separate snapshots name the same shooting and
  // an attribute refresh has to update both.
  ASSERT_TRUE(status->openLiveShootingHistory(live.sessionID));
  drain();
  ASSERT_TRUE(status->liveShootingStatus.value()->deviceActiveAttributes.empty());

  // The coordinator's attribute callback brings the record in at the next turn, without a push.
  phoneChoosesCaptureValues(live, "phone");
  // Zero counts announcements only; the turn did run the refresh, as the two snapshots below show.
  EXPECT_EQ(drain(), 0);
  ASSERT_EQ(status->liveShootingStatus.value()->deviceActiveAttributes.size(), 1u);
  EXPECT_EQ(status->openedLiveStatus.value()->deviceActiveAttributes.size(), 1u);

  // The live shooting ended since the last publication: its snapshot is left as it was.
  store.lifecycle().end(live.sessionID);
  coordinator.forgetActiveAttributes(live.sessionID);
  // No publication has run since end(), so the live snapshot still names a shooting the store no
  // longer holds as live. The refresh must skip it, leaving its 1 record, while the opened
  // snapshot still matches its identifier and drops to 0.
  status->refreshLiveShootingAttributeStatusOnly();
  EXPECT_EQ(status->liveShootingStatus.value()->deviceActiveAttributes.size(), 1u);
  EXPECT_TRUE(status->openedLiveStatus.value()->deviceActiveAttributes.empty());
}

TEST_F(ReceiverLiveStatusTest, OpeningUnknownOrUnpresentableShootingChangesNothing) {
  const auto first = shootingWithPhotos("first", 1);
  const auto second = shootingWithPhotos("second", 1);
  EXPECT_FALSE(status->openLiveShootingHistory(UUID::random()));
  ASSERT_TRUE(status->openLiveShootingHistory(first.sessionID));
  drain();
  workspace.canPresent = false;
  EXPECT_FALSE(status->openLiveShootingHistory(second.sessionID));
  // The workspace's refusal has to be known before any state changes: the first shooting stays
  // opened, the reset count stays at the 1 from opening it, and no publication is requested.
  EXPECT_EQ(status->openedLiveSessionID.value(), first.sessionID);
  EXPECT_EQ(transferResets, 1);
  EXPECT_EQ(drain(), 0);
}

TEST_F(ReceiverLiveStatusTest, ReopeningTheShownShootingDoesNothingAndAnotherResetsTheTransfer) {
  const auto first = shootingWithPhotos("first", 1);
  const auto second = shootingWithPhotos("second", 1);
  ASSERT_TRUE(status->openLiveShootingHistory(first.sessionID));
  drain();
  EXPECT_EQ(workspace.presented, 1);
  EXPECT_EQ(transferResets, 1);

  // Success is still reported, because the requested shooting is already on show; true does not
  // mean that anything was presented anew.
  EXPECT_TRUE(status->openLiveShootingHistory(first.sessionID));
  EXPECT_EQ(workspace.presented, 1);
  EXPECT_EQ(transferResets, 1);
  EXPECT_EQ(drain(), 0);

  // The workspace left it meanwhile: presented again, but the same shooting keeps its transfer.
  workspace.reviewing.reset();
  // A matching opened identifier is not enough to skip presenting; the workspace must also still
  // be reviewing that shooting. The transfer reset depends on the identifier alone, so presented
  // rises to 2 and transferResets stays at 1.
  EXPECT_TRUE(status->openLiveShootingHistory(first.sessionID));
  EXPECT_EQ(workspace.presented, 2);
  EXPECT_EQ(transferResets, 1);

  EXPECT_TRUE(status->openLiveShootingHistory(second.sessionID));
  drain();
  EXPECT_EQ(transferResets, 2);
  EXPECT_EQ(status->openedLiveSessionID.value(), second.sessionID);
  EXPECT_EQ(status->openedLiveStatus.value()->sessionID, second.sessionID);
}

TEST_F(ReceiverLiveStatusTest, ShootingOfTheLibraryNotYetLoadedIsLoadedAndOpened) {
  LiveShootingSession onDiskOnly = test::makeShooting("on disk", 5'000);
  test::placeShooting(root, onDiskOnly);
  // The shooting was written straight into the library folder, behind the store's back. This makes
  // sure the open below really has to load it.
  ASSERT_FALSE(store.session(onDiskOnly.sessionID));
  ASSERT_TRUE(status->openLiveShootingHistory(onDiskOnly.sessionID));
  // Checked before the drain: loading happens inside the open call, not in a later main-queue
  // turn.
  EXPECT_TRUE(store.session(onDiskOnly.sessionID));
  drain();
  EXPECT_EQ(status->openedLiveStatus.value()->name, "on disk");
}

TEST_F(ReceiverLiveStatusTest, ClosingForgetsTheOpenedShootingAndLeavesTheLiveOne) {
  const auto live = shootingWithPhotos("live", 1, true);
  const auto other = shootingWithPhotos("other", 1);
  ASSERT_TRUE(status->openLiveShootingHistory(other.sessionID));
  drain();
  const auto sent = phones.kinds.size();
  status->closeOpenedShooting();
  // Closing takes effect within the call, so the focus and the snapshot are checked without
  // draining first.
  EXPECT_EQ(status->liveFocus(), (LiveShootingFocus{live.sessionID, std::nullopt}));
  EXPECT_FALSE(status->openedLiveStatus.value());
  EXPECT_EQ(workspace.dismissed, 1);
  // One reset from opening and one from closing.
  EXPECT_EQ(transferResets, 2);
  EXPECT_EQ(drain(), 0);
  EXPECT_EQ(phones.kinds.size(), sent);
}

TEST_F(ReceiverLiveStatusTest, OpenedShootingThatLeftTheStoreLosesItsStatusButKeepsItsIdentifier) {
  const auto gone = shootingWithPhotos("gone", 1);
  ASSERT_TRUE(status->openLiveShootingHistory(gone.sessionID));
  drain();
  // The removal goes through the store alone, so the status learns of it only when it next looks
  // the shooting up for a publication.
  ASSERT_TRUE(
      store.contents().removeShooting(gone.sessionID, LiveShootingStore::ShootingRemoval::deleteFiles));
  status->publishLiveShootingStatus();
  drain();
  EXPECT_FALSE(status->openedLiveStatus.value());
  // A set identifier therefore does not prove that a status exists; code that needs the shooting's
  // data has to check openedLiveStatus as well.
  EXPECT_EQ(status->openedLiveSessionID.value(), gone.sessionID);
  EXPECT_TRUE(status->liveHistory->empty());
}

TEST_F(ReceiverLiveStatusTest, LocateCancelledChangesNothingAndARefusedFolderShowsMoveFailed) {
  const auto opened = shootingWithPhotos("opened", 1);
  ASSERT_TRUE(status->openLiveShootingHistory(opened.sessionID));
  drain();
  const int presented = workspace.presented;

  // An empty answer stands for the user cancelling the folder choice, which must not be reported
  // as a failed move.
  locateAnswer.reset();
  status->locateOpenedShooting();
  EXPECT_EQ(status->liveStorageNotice.value(), LiveStorageNotice::none);

  // The folder exists but holds no shooting, so the refusal comes from its contents and not from a
  // missing path.
  locateAnswer = sandbox.root() / "empty folder";
  std::filesystem::create_directories(*locateAnswer);
  status->locateOpenedShooting();
  EXPECT_EQ(status->liveStorageNotice.value(), LiveStorageNotice::moveFailed);
  EXPECT_EQ(workspace.presented, presented);
  EXPECT_EQ(status->openedLiveSessionID.value(), opened.sessionID);
  EXPECT_EQ(drain(), 0);
}

// A shooting kept in a folder outside the library whose disk is away is listed as unavailable, with the
// place it was last seen, and as available again once the disk is back.
TEST_F(ReceiverLiveStatusTest, AShootingWhoseFolderIsAwayIsListedAsUnavailable) {
  const auto away = shootingWithPhotos("away", 1);
  const auto kept = shootingWithPhotos("kept", 1);
  const auto card = sandbox.root() / "Card";
  const auto folder = card / "DCIM" / "Shoot";
  LiveShootingSession external = away;
  external.storage = ShootingStorageRecord{1, ShootingStorageKind::externalFolder};
  // The shooting has to be in the folder before locateExternal() points the store at it. Renaming
  // the parent folder afterwards makes the whole path vanish, as when a disk is unplugged.
  ASSERT_TRUE(ShootingStorageEngine::writeShooting(external, folder));
  ASSERT_TRUE(store.places().locateExternal(away.sessionID, folder, true));
  std::filesystem::rename(card, sandbox.root() / "Card-away");

  // The pointer leads into the current history list, which a publication rebuilds, so each result
  // must be looked up again after publishing and not kept.
  auto summaryOf = [&](const UUID& id) -> const ShootingHistoryLiveSummary* {
    for (const auto& summary : *status->liveHistory)
      if (summary.sessionID == id) return &summary;
    return nullptr;
  };
  status->publishLiveShootingStatus();
  drain();
  const auto* gone = summaryOf(away.sessionID);
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->storageUnavailable);
  EXPECT_EQ(gone->storageKind, ShootingStorageKind::externalFolder);
  EXPECT_EQ(gone->storageCompact, store.places().storageStatus(away.sessionID).compact);
  EXPECT_FALSE(gone->storageCompact.empty());
  ASSERT_TRUE(summaryOf(kept.sessionID));
  // The missing folder marks only its own shooting; the one kept in the library stays available in
  // the same list.
  EXPECT_FALSE(summaryOf(kept.sessionID)->storageUnavailable);

  std::filesystem::rename(sandbox.root() / "Card-away", card);
  // Availability is worked out anew for each publication, so asking for one is enough to clear the
  // mark; the shooting does not have to be located again.
  status->publishLiveShootingStatus();
  drain();
  ASSERT_TRUE(summaryOf(away.sessionID));
  EXPECT_FALSE(summaryOf(away.sessionID)->storageUnavailable);
}

}  // namespace
}  // namespace kelmora
