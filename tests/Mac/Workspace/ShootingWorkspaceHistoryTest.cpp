// Guards against a reviewed shooting shown out of its stored order or with a Live Photo split in two,
// marks and drags that do not reach the stored shooting or cannot be undone, and reviews that lose
// the running session's filmstrip, list photos the user deleted, or delete sessions still running.

#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceHarness;
using IDs = std::vector<std::string>;

// A library shooting committed through the store from files made by other tools, grouped by one
// attribute ("Side": left / right) so that drags can be tried within and across groups.
class LibraryShooting : public ::testing::Test {
 protected:
  // `placed` is the shooting as it was before any commit and is never updated, so the tests use it
  // for its ID and read the photos from the store.
  LiveShootingSession placed = test::makeShooting("Wedding", 1'000);
  WorkspaceHarness h{{placed}};
  testing::ImageFixtures fixtures;
  UUID side = UUID::random(), left = UUID::random(), right = UUID::random();
  // One photo ID per photo, in commit order; the tests address photos by their index in this list.
  IDs committed;

  // The thumbnail queue is static and outlives the fixture. Draining it here happens before the
  // members, and with them the harness and the image files, are destroyed.
  void TearDown() override { test::flush(ShootingThumbnailStore::queue()); }

  // Sends one file through the store's intake and returns its photo ID, or an empty string when
  // the commit fails. The failure is reported with EXPECT because gtest's ASSERT macros cannot be
  // used in a function that returns a value. Each call works on its own uniquely named copy, which
  // leaves the fixture's file out of the commit.
  std::string commit(const std::string& identity, const std::string& name, const fs::path& file,
                     std::optional<ShootingMediaType> type = std::nullopt,
                     ShootingResourceRole role = ShootingResourceRole::primary) {
    const fs::path staged = h.sandbox.tmpDir() / ("staged-" + UUID::random().string());
    fs::copy_file(file, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = placed.sessionID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = name;
    // The ID is derived from session, device and identity, so two files committed under the same
    // identity belong to one photo. That is how the two halves of the Live Photo meet.
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    r.mediaType = type;
    r.resourceRole = role;
    // Each half of a Live Photo announces both files, whichever comes first. An unset type
    // compares unequal to `livePhoto` and gives 1.
    r.resourceCount = type == ShootingMediaType::livePhoto ? 2 : 1;
    auto outcome = h.store->intake().commitOriginal(r);
    EXPECT_TRUE(outcome) << name;
    return outcome ? outcome->photoID : std::string{};
  }

  void SetUp() override {
    const fs::path rotated = fixtures.twoTone("rotated.jpg");
    // The `#` makes exiftool take 6 as the raw orientation number, not as a description.
    fixtures.exiftool({"-Orientation#=6"}, rotated);
    committed.push_back(commit("id-1", "rotated.jpg", rotated));
    committed.push_back(commit("id-2", "still.heic", fixtures.twoTone("still.heic")));
    committed.push_back(commit("id-3", "flat.png", fixtures.twoTone("flat.png")));
    committed.push_back(commit("id-4", "clip.mp4", fixtures.video("clip.mp4", 90)));
    // The still half's return value is left out on purpose: the paired video below yields the same
    // photo's ID, so six commits fill `committed` with five entries.
    commit("id-5", "live.heic", fixtures.twoTone("live.heic"), ShootingMediaType::livePhoto);
    committed.push_back(commit("id-5", "live.mov", fixtures.video("live.mov", 0),
                               ShootingMediaType::livePhoto, ShootingResourceRole::pairedVideo));
    // Photos 1, 2 on the left, 3, 4, 5 on the right.
    h.store->attributes().mutateAttributes(placed.sessionID, [&](LiveShootingSession& s) {
      s.attributes = std::vector<LiveShootingAttribute>{
          {side, "Side", 0, Date(), {{left, "Left", 0, Date(), {}}, {right, "Right", 1, Date(), {}}}, {}}};
      std::map<std::string, LiveShootingPhotoAttributeMap> maps;
      for (std::size_t i = 0; i < committed.size(); ++i) {
        maps[committed[i]].set(side, i < 2 ? left : right);
      }
      s.photoAttributes = maps;
      return true;
    });
  }

  // Loads the shooting from the store, since `placed` has no committed photos, and opens it with a
  // locator that maps each committed name to its original in the library. Returns false if the
  // store does not know the session or the model refuses to open it.
  bool open() {
    const auto shooting = h.store->session(placed.sessionID);
    if (!shooting) return false;
    return h.topics.history()->presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
      return h.store->places().originalURL(placed.sessionID, photo.committedName);
    });
  }
  // Reads the order from `shooting.json` on disk, not from the model or the store, so a reorder
  // that was only shown and never saved fails the comparison. An unreadable file gives an empty
  // list, which matches none of the expected orders.
  IDs storedOrder() const {
    auto file = test::readShootingFile(h.library / "Shootings" / placed.sessionID.string() / "shooting.json");
    IDs ids;
    if (file) {
      for (const auto& photo : file->photos) ids.push_back(photo.photoID);
    }
    return ids;
  }
};

TEST_F(LibraryShooting, OpensInStoredOrderWithTheLivePhotoAsOneItemOfTwoFiles) {
  ASSERT_TRUE(open());
  EXPECT_EQ(h.ids(), committed);
  EXPECT_EQ(h.ids(), storedOrder());
  EXPECT_EQ(h.item(committed[4]).mediaType, ShootingMediaType::livePhoto);
  EXPECT_EQ(h.item(committed[3]).mediaType, ShootingMediaType::video);
  // Photos are counted, not files: six originals were committed, two of them as one Live Photo.
  EXPECT_EQ(h.model->intake().liveOriginalCount.value(), 5);
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), committed[0]);
  EXPECT_EQ(h.model->workspaceMachine().surface, ShootingWorkspaceMachine::Surface::of(placed.sessionID));

  // The photos are requested last to first, to show that the order of the request does not decide
  // the order of the export.
  auto sources = h.model->order().originalExportSources({committed[4], committed[0]});
  ASSERT_TRUE(sources);
  ASSERT_EQ(sources->items.size(), 2u);
  EXPECT_EQ(sources->items[0].photoID, committed[0]);  // in visible order
  EXPECT_EQ(sources->items[0].resources.size(), 1u);
  EXPECT_EQ(sources->items[1].resources.size(), 2u);
  EXPECT_EQ(sources->items[1].attributeMap->valueID(side), right);

  // An original that has disappeared from disk does not remove its photo from the export: the item
  // stays, with no resources.
  fs::remove(sources->items[0].resources[0].sourceURL);
  EXPECT_TRUE(h.model->order().originalExportSources({committed[0]})->items[0].resources.empty());
}

// Marks are checked in two places, the flag records and the filmstrip item, because undo and redo
// have to reach both. One undo step covers a pick applied to several photos.
TEST_F(LibraryShooting, PickUndoRedoAndFiltersRepairingTheSelection) {
  ASSERT_TRUE(open());
  auto& m = *h.model;
  h.topics.selection()->selectOnlyPhoto(committed[1], FilmstripSelectionOrigin::thumbnailClick);
  h.topics.selection()->togglePhotoSelection(committed[3], FilmstripSelectionOrigin::thumbnailClick);
  h.topics.marks()->applyPick(m.selection().selectedPhotoIDs.value());
  EXPECT_TRUE(h.flags.records[committed[1]].pick);
  EXPECT_TRUE(h.flags.records[committed[3]].pick);
  h.undo->undo();
  EXPECT_FALSE(h.flags.records[committed[1]].pick);
  h.undo->redo();
  EXPECT_TRUE(h.flags.records[committed[1]].pick);
  EXPECT_TRUE(h.item(committed[3]).pick);

  // Photos 1 and 3 are still picked after the redo, so adding 0 and 4 leaves index 2 as the only
  // photo the picks filter can hide, and that is the one selected next.
  h.topics.marks()->applyPick({committed[0], committed[4]});
  h.topics.selection()->selectOnlyPhoto(committed[2], FilmstripSelectionOrigin::thumbnailClick);
  h.topics.filters()->updateReviewFilter(ShootingReviewFilter::picks);  // hides the selected photo
  EXPECT_EQ(m.filters().visiblePhotoIDs(), (IDs{committed[0], committed[1], committed[3], committed[4]}));
  EXPECT_EQ(m.selection().selectedPhotoIDs.value(),
            std::set<std::string>{committed[3]});                       // the next in the old order
  h.topics.filters()->updateReviewFilter(ShootingReviewFilter::picks);  // the same filter again: back to all
  EXPECT_EQ(m.filters().reviewFilter.value(), ShootingReviewFilter::all);
}

// Walks one opened shooting through grouping, browsing and dragging. The steps build on each
// other: the browse filter must be off again before the drags, and the last check expects the
// order left by the redo.
TEST_F(LibraryShooting, AttributeBrowseGroupingAndADragPersistedAndUndone) {
  ASSERT_TRUE(open());
  auto& m = *h.model;
  auto layout = m.filters().visibleFilmstripLayout();
  // No grouping was chosen, so this is the automatic mode, which takes the shooting's only
  // attribute and forms one group for each of its two values.
  ASSERT_TRUE(layout.grouping);
  EXPECT_EQ(layout.grouping->attributeID, side);
  ASSERT_EQ(layout.grouping->groups.size(), 2u);

  LiveShootingAttributeBrowseFilter onlyRight;
  onlyRight.set(side, std::optional<UUID>(right));
  // The selected photo is on the left, so the filter for the right side hides it and the selection
  // has to move to a visible one, here index 2.
  h.topics.selection()->selectOnlyPhoto(committed[0], FilmstripSelectionOrigin::thumbnailClick);
  m.setAttributeBrowse(onlyRight);
  EXPECT_EQ(m.filters().visiblePhotoIDs(), (IDs{committed[2], committed[3], committed[4]}));
  EXPECT_EQ(m.selection().selectedPhotoID.value(), committed[2]);
  EXPECT_FALSE(m.filters().visibleFilmstripLayout().grouping);  // the filtered attribute does not group
  // Both sides must be visible again, or the drag from right to left below would have no target on
  // screen.
  m.setAttributeBrowse(LiveShootingAttributeBrowseFilter::none());

  // Across groups: refused. Within the right group: stored and shown, then undone.
  h.topics.order()->reorderVisibleFilmstrip({committed[4]}, committed[0]);
  EXPECT_EQ(storedOrder(), committed);
  // A refused drag must not leave an undo step behind that would change nothing.
  EXPECT_FALSE(h.undo->canUndo());
  h.topics.order()->reorderVisibleFilmstrip({committed[4]}, committed[2]);
  // The dragged photo lands in front of the target: taking index 4 out of 0, 1, 2, 3, 4 and
  // putting it before 2 gives 0, 1, 4, 2, 3.
  const IDs moved{committed[0], committed[1], committed[4], committed[2], committed[3]};
  EXPECT_EQ(h.ids(), moved);
  EXPECT_EQ(storedOrder(), moved);
  EXPECT_EQ(h.undo->undoActionName(), "Reorder Photos");
  h.undo->undo();
  EXPECT_EQ(storedOrder(), committed);
  EXPECT_EQ(h.ids(), committed);
  h.undo->redo();
  EXPECT_EQ(storedOrder(), moved);

  // A date sort takes no drops.
  h.topics.filters()->setFilmstripSort(ShootingFilmstripSort::addedAscending);
  h.topics.order()->reorderVisibleFilmstrip({committed[0]}, std::nullopt);
  EXPECT_EQ(storedOrder(), moved);
}

// The mode is saved in one defaults dictionary keyed by session ID. With the shooting closed, the
// model reports `automatic()` again, so one shooting's choice does not carry over to the view
// without it.
TEST_F(LibraryShooting, GroupingModeIsStoredPerShooting) {
  ASSERT_TRUE(open());
  auto& m = *h.model;
  h.topics.filters()->setFilmstripGroupingMode(FilmstripGroupingMode::none());
  EXPECT_FALSE(m.filters().visibleFilmstripLayout().grouping);
  auto stored = h.defaults->dictionary("shooting.filmstrip.grouping.v1");
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)[placed.sessionID.string()], "none");
  h.topics.history()->dismissLiveHistory();
  EXPECT_EQ(m.filters().filmstripGroupingMode(), FilmstripGroupingMode::automatic());
}

// ---- Reviews over a running or finished save-to-folder session ----

class Reviews : public ::testing::Test {
 protected:
  // The helper numbers photos from p1 in both shootings, so their IDs overlap; the tests tell the
  // shootings apart by photo count or session ID. `sessionID` belongs to neither: it is the
  // save-to-folder session.
  LiveShootingSession first = test::shootingWithPhotos(2, "First");
  LiveShootingSession second = test::shootingWithPhotos(3, "Second");
  WorkspaceHarness h{{first, second}};
  ImageCaptureBackgroundShootingService& m = *h.model;
  UUID sessionID = UUID::random();

  // Shows the folder session to the model in the given state. The state matters: an active session
  // allows a live shooting to be opened over it, a starting one blocks that.
  void startSession(ShootingSessionState state) {
    ShootingSessionWire wire;
    wire.sessionID = sessionID;
    wire.state = state;
    m.showSession(wire);
  }
  // Builds a ledger row for this session. Either date can be left out, which the review's sort
  // order depends on, and the destination path is only text: no file is created for it.
  ShootingTransferRecord row(const std::string& id, std::optional<double> at, std::optional<double> created,
                             ShootingPhotoTransferState status = ShootingPhotoTransferState::received) {
    ShootingTransferRecord r;
    r.sessionID = sessionID;
    r.sourcePhotoIdentity = id;
    r.destinationPath = "/dest/" + id + ".jpg";
    r.status = status;
    if (at) r.transferredAt = Date::fromSecondsSince1970(*at);
    if (created) r.sourceCreationDate = Date::fromSecondsSince1970(*created);
    return r;
  }
  // The history entry for the same session, so `completed` can disagree with the state the model
  // was shown; the deletion test relies on that.
  ShootingSessionRecord record(bool completed) const {
    ShootingSessionRecord r;
    r.sessionID = sessionID;
    r.destinationDisplay = "Dest";
    r.completed = completed;
    return r;
  }
};

TEST_F(Reviews, LiveHistoryParksTheRunningSessionFilmstripOnceAndGivesItBack) {
  startSession(ShootingSessionState::active);
  auto r = row("cam-1", 1, std::nullopt);
  // The row goes into the ledger's list and is also announced, as a received photo would be, which
  // puts it on the filmstrip.
  h.ledger.rows.push_back(r);
  h.ledger.onReceipt(r);
  ASSERT_EQ(h.ids(), IDs{"cam-1"});

  ASSERT_TRUE(h.topics.history()->presentLiveHistory(first, test::locatorIn("/o")));
  ASSERT_TRUE(h.topics.history()->presentLiveHistory(second, test::locatorIn("/o")));
  EXPECT_EQ(h.ids(), (IDs{"p1", "p2", "p3"}));
  // Opening a second shooting over the first must not park again: the parked strip still holds the
  // one camera photo, not the two photos of `first`.
  EXPECT_EQ(m.history().parkedFolderFilmstrip()->size(), 1u);

  h.topics.history()->dismissLiveHistory();
  // The restored strip stays hidden until the session is presented again: no shooting is shown.
  EXPECT_TRUE(m.workspaceMachine().surface.isOverview());
  // However many shootings were opened in between, entering and leaving have to balance once the
  // overview is back.
  EXPECT_EQ(m.workspaceMachine().enters - m.workspaceMachine().leaves, 0);
  EXPECT_EQ(h.ids(), IDs{"cam-1"});
  EXPECT_EQ(m.selection().selectedPhotoID.value(), "cam-1");
  EXPECT_EQ(m.intake().liveOriginalCount.value(), 0);
  EXPECT_TRUE(m.workspaceSuppressed.value());
  EXPECT_FALSE(m.history().parkedFolderFilmstrip());
}

TEST_F(Reviews, HistoryWithoutFilesOpensEmptyAndABlockedOpenChangesNothing) {
  // A locator that finds no file is not a reason to refuse: the shooting opens, with an empty
  // filmstrip and no selection.
  EXPECT_TRUE(
      h.topics.history()->presentLiveHistory(first, [](const LiveShootingPhoto&) { return std::nullopt; }));
  EXPECT_TRUE(h.ids().empty());
  EXPECT_FALSE(m.selection().selectedPhotoID.value());
  EXPECT_GE(h.viewerThumbnailOnly, 1);

  startSession(ShootingSessionState::starting);
  int blocked = 0;
  m.setOnHistoryOpenBlocked([&] { ++blocked; });
  EXPECT_FALSE(h.topics.history()->presentLiveHistory(second, test::locatorIn("/o")));
  EXPECT_EQ(blocked, 1);
  // The refusal is reported by the return value and one callback, and the review that was open
  // before stays open.
  EXPECT_EQ(m.history().reviewingLiveSessionID.value(), first.sessionID);
}

TEST_F(Reviews, CompletedReviewListsReceivedRowsOldestFirstWithoutDeletedPhotos) {
  // Each row sorts by the one date it has, and a row without any comes first: none, then a at 10,
  // then b at 20. The queued row (5) and the deleted one (1) would both sort before a, so a
  // missing exclusion shows up in the list.
  h.ledger.rows = {
      row("b", 20, std::nullopt), row("a", std::nullopt, 10), row("none", std::nullopt, std::nullopt),
      row("queued", 5, std::nullopt, ShootingPhotoTransferState::queued), row("gone", 1, std::nullopt)};
  // The deletion is recorded in the photo flags, while the ledger row still says received; the
  // review has to consult both.
  h.flags.records["gone"].userDeleted = true;
  ASSERT_TRUE(h.topics.history()->presentCompletedSession(record(true)));
  EXPECT_EQ(h.ids(), (IDs{"none", "a", "b"}));
  EXPECT_TRUE(m.isCompletedReview());
  EXPECT_EQ(m.destinationLabel.value(), "Dest");
  // A finished session gets no new photos to follow, so following is off during the review and on
  // again once it is dismissed.
  EXPECT_FALSE(m.selection().followLatest.value());

  bool released = false;
  m.setReviewFolderRelease([&] { released = true; });
  h.topics.history()->dismissCompletedReview();
  EXPECT_TRUE(released);
  EXPECT_FALSE(m.session.value());
  EXPECT_TRUE(h.ids().empty());
  EXPECT_TRUE(m.selection().followLatest.value());
}

TEST_F(Reviews, RunningSessionsAreNotDeletedAndRemovingTheReviewedOneLeavesIt) {
  startSession(ShootingSessionState::active);
  // The record claims to be completed, yet deletion is refused because the model is showing this
  // session as active.
  EXPECT_FALSE(m.history().canDeleteSession(record(true)));
  ShootingSessionWire wire;
  wire.sessionID = sessionID;
  wire.state = ShootingSessionState::completed;
  // The session is entered in the index as started and then completed, since removal ignores IDs
  // the index does not know.
  h.index->noteStarted(wire, "Dest");
  h.index->noteCompleted(wire, Date::now(), "Dest", 0);
  ASSERT_TRUE(h.topics.history()->presentCompletedSession(record(true)));

  h.topics.history()->removeSessionsFromHistory({UUID::random()});  // unknown to the index: nothing
  EXPECT_TRUE(m.isCompletedReview());
  h.topics.history()->removeSessionsFromHistory({sessionID});
  EXPECT_FALSE(m.session.value());
  EXPECT_TRUE(h.index->records().empty());
  // Removing the session under review also closes the review and leaves a tombstone for its ID,
  // besides emptying the index.
  EXPECT_TRUE(h.tombstone->contains(sessionID));
}

}  // namespace
}  // namespace kelmora
