// Guards against committed photos listed twice, listed under the wrong identity, shown without the
// marks stored under another alias, or selected against the follow-latest rules; and against live
// originals counted twice or filled from the wrong stored record.

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"

namespace kelmora {
namespace {

using test::WorkspaceHarness;

// Fixture for receipts that arrive during a running session. Each test starts with an active
// session and an empty filmstrip, and passes receipts through the harness's ledger. Receipts made
// here carry the fixture's session ID, because those of another session are not listed.
class Intake : public ::testing::Test {
 protected:
  WorkspaceHarness h;
  UUID sessionID = UUID::random();

  void SetUp() override { startSession(ShootingSessionState::active); }
  // Can be called again within a test: the session keeps its ID and only its state changes.
  void startSession(ShootingSessionState state) {
    ShootingSessionWire wire;
    wire.sessionID = sessionID;
    wire.state = state;
    h.model->showSession(wire);
  }
  // The transport matters to selection: USB receipts can follow the latest, while the phone test
  // passes foreground.
  ShootingTransferRecord receipt(const std::string& claim, const std::string& path,
                                 ShootingTransport transport = ShootingTransport::imageCaptureUSB) {
    ShootingTransferRecord r;
    r.sessionID = sessionID;
    r.sourcePhotoIdentity = claim;
    r.destinationPath = path;
    r.status = ShootingPhotoTransferState::received;
    r.transport = transport;
    return r;
  }
  // The row is stored before the callback, so a ledger lookup made during intake already finds it.
  // Intake is done when this returns, so tests can check the model straight away.
  void deliver(const ShootingTransferRecord& r) {
    h.ledger.rows.push_back(r);
    h.ledger.onReceipt(r);
  }
};

// The second receipt matches by its claim, the third only by its path. In both cases the photo
// keeps the identity it was first listed under.
TEST_F(Intake, SameReceiptTwiceAndNewClaimOnListedPathUpdateOneItem) {
  deliver(receipt("file:a.jpg|s:10", "/photos/a.jpg"));
  deliver(receipt("file:a.jpg|s:10", "/photos/a.jpg"));
  deliver(receipt("usb:42", "/photos/a.jpg"));
  EXPECT_EQ(h.ids(), std::vector<std::string>{"file:a.jpg|s:10"});
  EXPECT_EQ(h.model->selection().filmstrip->size(), 1u);
  // From then on the claim resolves through the alias map, whatever path it comes with.
  EXPECT_EQ(h.topics.intake()->logicalFilmstripIdentity("usb:42", "/elsewhere.jpg"), "file:a.jpg|s:10");
  // The newest receipt came as usb:42, yet the model reports the identity the filmstrip uses.
  EXPECT_EQ(h.model->intake().latestReceivedPhotoID.value(), "file:a.jpg|s:10");
}

// The capture identity has to be noted before the receipt arrives, since it decides the ID the
// photo is listed under. The pick must still be found under the old claim.
TEST_F(Intake, MarksStoredUnderAnotherAliasShowOnArrival) {
  h.flags.records["usb:7"].pick = true;  // marked under the claim, received under a capture identity
  h.topics.intake()->noteCaptureIdentity("usb:7", "cap-7");
  deliver(receipt("usb:7", "/photos/b.jpg"));
  EXPECT_EQ(h.ids(), std::vector<std::string>{"cap-7"});
  EXPECT_TRUE(h.item("cap-7").pick);
}

TEST_F(Intake, FollowLatestSelectsCameraPhotosOnlyWithAtMostOneSelected) {
  deliver(receipt("usb:1", "/p/1.jpg"));
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), "usb:1");
  deliver(receipt("usb:2", "/p/2.jpg"));
  EXPECT_EQ(h.model->selection().selectedPhotoIDs.value(), std::set<std::string>{"usb:2"});
  // With two photos selected, the third arrival must leave the selection alone: usb:2 stays the
  // primary one, and the thumbnail of usb:3 is requested without urgency.
  h.topics.selection()->keepSelected(std::set<std::string>{"usb:1", "usb:2"});
  deliver(receipt("usb:3", "/p/3.jpg"));
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), "usb:2");
  ASSERT_FALSE(h.thumbRequests.empty());
  EXPECT_FALSE(h.thumbRequests.back().urgent);
}

TEST_F(Intake, PhonePhotoIsSelectedOnlyWhenNothingIs) {
  // With follow-latest off, only the empty selection can cause the first photo to be selected. The
  // second then finds one selected and changes nothing.
  h.topics.selection()->setFollowLatest(false);
  deliver(receipt("phone-asset-1", "/p/1.heic", ShootingTransport::foreground));
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), "phone-asset-1");
  deliver(receipt("phone-asset-2", "/p/2.heic", ShootingTransport::foreground));
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), "phone-asset-1");
}

TEST_F(Intake, PhotoHiddenByFilterIsListedNotSelected) {
  h.flags.records["usb:9"].reject = true;  // the review filter `all` hides rejected photos
  // Listing and selecting are separate decisions: the ID appears in the filmstrip, but a photo the
  // filter hides neither becomes selected nor gets an urgent thumbnail.
  deliver(receipt("usb:9", "/p/9.jpg"));
  EXPECT_EQ(h.ids(), std::vector<std::string>{"usb:9"});
  EXPECT_FALSE(h.model->selection().selectedPhotoID.value());
  EXPECT_FALSE(h.thumbRequests.back().urgent);
}

// Each receipt fails one condition: the first has a foreign session ID while the session is
// active, the second has the right ID but comes after the interruption.
TEST_F(Intake, InterruptedOrOtherSessionsTakeNothing) {
  auto foreign = receipt("usb:1", "/p/1.jpg");
  foreign.sessionID = UUID::random();
  deliver(foreign);
  startSession(ShootingSessionState::interrupted);
  deliver(receipt("usb:2", "/p/2.jpg"));
  EXPECT_TRUE(h.ids().empty());
}

TEST_F(Intake, ParkedSessionFilmstripTakesReceiptsWhileAShootingIsReviewed) {
  LiveShootingSession reviewed;
  reviewed.sessionID = UUID::random();
  ASSERT_TRUE(h.topics.history()->presentLiveHistory(reviewed, {}));
  // From here the session's own filmstrip is set aside, starting empty, while the reviewed
  // shooting is on screen. Receipts must go to the parked list and leave the visible one
  // untouched.
  h.topics.history()->parkFolderFilmstrip({});
  deliver(receipt("usb:1", "/p/1.jpg"));
  deliver(receipt("usb:1", "/p/1-moved.jpg"));
  EXPECT_TRUE(h.ids().empty());
  ASSERT_EQ(h.model->history().parkedFolderFilmstrip()->size(), 1u);
  // The repeated claim replaces the path of the one parked photo, while the received count still
  // rises to 2.
  EXPECT_EQ(h.model->history().parkedFolderFilmstrip()->front().path, "/p/1-moved.jpg");
  EXPECT_EQ(h.model->receivedCount.value(), 2);
}

TEST_F(Intake, ReplayTakesReceivedExistingUndeletedRowsWithoutSelecting) {
  const auto file = h.sandbox.tmpDir() / "kept.jpg";
  std::filesystem::create_directories(file.parent_path());
  { std::ofstream(file) << "x"; }
  // The rows are set directly, without the receipt callback, so only the replay can list them. One
  // row passes; the others fail on a file that does not exist, a deletion mark and a queued
  // status.
  h.ledger.rows = {receipt("kept", file.string()), receipt("missing", "/nowhere/m.jpg"),
                   receipt("deleted", file.string())};
  h.ledger.rows.push_back(receipt("queued", file.string()));
  h.ledger.rows.back().status = ShootingPhotoTransferState::queued;
  h.flags.records["deleted"].userDeleted = true;
  h.topics.intake()->replayReceivedReceipts(sessionID);
  EXPECT_EQ(h.ids(), std::vector<std::string>{"kept"});
  EXPECT_FALSE(h.model->selection().selectedPhotoID.value());
  EXPECT_EQ(h.model->receivedCount.value(), 0);  // a replay does not republish the progress
}

// Fixture for originals added to a shooting under review. The tests call present, which fills in
// the path and leaves out the optional values they do not vary, and then look at the filmstrip,
// selection and counts.
class LiveOriginals : public ::testing::Test {
 protected:
  // Declared before the harness because members are initialized in this order and the harness is
  // built from it. The first photo has no added date, so its received date has to stand in.
  LiveShootingSession shooting = [] {
    auto s = test::shootingWithPhotos(2);
    s.photos[0].addedAt.reset();
    s.photos[0].receiptIdentity = "  file:img.heic|s:123";
    s.photos[0].cameraMake = "NIKON CORPORATION";
    s.photos[0].cameraModel = "NIKON Z 6_2";
    return s;
  }();
  WorkspaceHarness h{{shooting}};
  void SetUp() override {
    // The shooting reviewed, its photos not listed (the locator gives none), following the latest again:
    // opened as its history opens, which stops following, then the viewer's follow-latest turned on.
    ASSERT_TRUE(h.topics.history()->presentLiveHistory(shooting, {}));
    h.topics.selection()->resumeFollowLatest();
  }
  // The select argument has three states: empty leaves the choice to the rules for the source,
  // false keeps the selection as it is, and true asks for the photo to be selected.
  void present(const std::string& id, const std::string& name, std::optional<bool> select,
               const std::string& source, ShootingMediaType type = ShootingMediaType::photo) {
    h.topics.intake()->presentLiveOriginal(id, "/o/" + name, name, std::nullopt, select, source, type,
                                           std::nullopt);
  }
};

TEST_F(LiveOriginals, FilledFromTheStoredRecordAndCountedOnce) {
  present("p1", "IMG_1.jpg", std::nullopt, "");
  present("p1", "IMG_1.jpg", std::nullopt, "");
  ASSERT_EQ(h.ids(), std::vector<std::string>{"p1"});
  EXPECT_EQ(h.model->intake().liveOriginalCount.value(), 1);
  // Showing the same original again must not request a second thumbnail either.
  EXPECT_EQ(h.thumbRequests.size(), 1u);
  const auto& item = h.item("p1");
  EXPECT_EQ(item.addedAt, shooting.photos[0].receivedAt);
  EXPECT_EQ(item.contentModifiedAt, shooting.photos[0].receivedAt);
  EXPECT_EQ(item.captureSource, LiveShootingCaptureSource::kelmora);
  // The stored model is NIKON Z 6_2; the display name changes the case of the brand and does not
  // add the make.
  EXPECT_EQ(item.cameraModelDisplay, "Nikon Z 6_2");
  EXPECT_TRUE(h.model->liveGroupBrowseEnabled.value());
}

// The extension is matched whatever its case, and it only overrides the type photo. A type given
// as livePhoto stays, although its file is also a MOV.
TEST_F(LiveOriginals, VideoExtensionMakesAPhotoAVideoButNeverALivePhoto) {
  present("v1", "CLIP.MOV", false, "");
  present("l1", "LIVE.MOV", false, "", ShootingMediaType::livePhoto);
  EXPECT_EQ(h.item("v1").mediaType, ShootingMediaType::video);
  EXPECT_EQ(h.item("l1").mediaType, ShootingMediaType::livePhoto);
}

TEST_F(LiveOriginals, SelectionFollowsTheSourceOfTheOriginal) {
  present("a", "a.jpg", std::nullopt, "file:a.jpg");  // the app's own camera: follow-latest decides
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), "a");
  present("b", "b.jpg", std::nullopt, "file:b.jpg");
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), "b");
  present("c", "c.jpg", std::nullopt, "file:c.jpg|s:9");  // a full claim: only when nothing is selected
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), "b");
  present("d", "d.jpg", false, "");
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), "b");
  // The block wins even over an explicit request, so e is listed without taking the selection from
  // b.
  h.model->setBlocksFollowLatestNavigation(true);
  present("e", "e.jpg", true, "");
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), "b");
}

// An import hands over a batch: the filmstrip changes once for all of it, and it ends as the same photos
// shown one by one would (each listed once, filled from its stored record, the selection by the rules).
TEST_F(LiveOriginals, ABatchChangesTheFilmstripOnceAndEndsAsItsPhotosShownOneByOne) {
  // The counters skip the value a subscription starts with, so they count only changes made by the
  // batches.
  int itemPublishes = 0, urlPublishes = 0;
  auto items = h.model->selection().filmstripItems.subscribe([&](const auto&) { ++itemPublishes; },
                                                             {.skipFirst = true});
  auto urls =
      h.model->selection().filmstrip.subscribe([&](const auto&) { ++urlPublishes; }, {.skipFirst = true});
  auto arrival = [](std::string id, std::optional<bool> select, std::string source) {
    return LiveOriginalArrival{id,     "/o/" + id + ".jpg",      id + ".jpg", std::nullopt, select,
                               source, ShootingMediaType::photo, std::nullopt};
  };
  // The selection goes to p1, stays there for c and the repeated p1, moves to b, and is left alone
  // by d. Five arrivals therefore give four photos, with b selected.
  h.topics.intake()->presentLiveOriginals({
      arrival("p1", std::nullopt, "file:p1.jpg"),    // follow-latest takes it
      arrival("c", std::nullopt, "file:c.jpg|s:9"),  // a full claim: only when nothing is selected
      arrival("p1", std::nullopt, "file:p1.jpg"),    // twice in one batch
      arrival("b", std::nullopt, "file:b.jpg"),      // follow-latest takes it over
      arrival("d", false, ""),
  });
  EXPECT_EQ(itemPublishes, 1);
  EXPECT_EQ(urlPublishes, 1);
  EXPECT_EQ(h.ids(), (std::vector<std::string>{"p1", "c", "b", "d"}));
  EXPECT_EQ(h.model->intake().liveOriginalCount.value(), 4);
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), "b");
  // The latest received photo is the last one listed, whether or not it was selected, so it
  // differs from the selection here.
  EXPECT_EQ(h.model->intake().latestReceivedPhotoID.value(), "d");
  EXPECT_EQ(h.thumbRequests.size(), 4u);
  EXPECT_EQ(h.item("p1").addedAt, shooting.photos[0].receivedAt);
  EXPECT_EQ(h.item("p1").cameraModelDisplay, "Nikon Z 6_2");

  // A batch with nothing new publishes no filmstrip change, and its select requests have no
  // effect: p1 comes last and asks for it, yet b stays selected.
  h.topics.intake()->presentLiveOriginals(
      {arrival("b", true, ""), arrival("p1", true, "")});  // all listed already
  EXPECT_EQ(itemPublishes, 1);
  EXPECT_EQ(h.model->selection().selectedPhotoID.value(), "b");
}

TEST_F(LiveOriginals, OffTheMainThreadTheBodyRunsLaterOnTheMainQueue) {
  // The join shows that the call returns without waiting for the main queue. The strings built in
  // present are gone by then, so the queued work has to hold its own copies.
  std::thread([&] { present("p2", "IMG_2.jpg", false, ""); }).join();
  EXPECT_TRUE(h.ids().empty());
  MainQueue::runUntilIdle();
  EXPECT_EQ(h.ids(), std::vector<std::string>{"p2"});
}

TEST_F(LiveOriginals, WithoutAKnownShootingDatesAreNow) {
  // Once the review is forgotten there is no stored record to take dates from. The time is read
  // before the call, which makes it a lower bound for the date the photo gets.
  h.topics.history()->forgetLibraryReview();
  const Date before = Date::now();
  present("x", "x.jpg", false, "");
  EXPECT_GE(h.item("x").addedAt.secondsSince1970(), before.secondsSince1970());
}

}  // namespace
}  // namespace kelmora
