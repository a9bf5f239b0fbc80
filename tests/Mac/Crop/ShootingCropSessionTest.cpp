// Guards against a crop session that writes the wrong photo or loses the user's draft: a session
// opened without a preview or for a video, a preview upgrade that resets the crop, carried values that
// leak to a photo with its own crop, a dirty draft that lets the page go, and apply or cancel without a
// session that still moves the viewer.

#include "Mac/Crop/ShootingCropSession.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kelmora {
namespace {

using Pane = ShootingInspectorPane;

// The session reads the selection, preview, stored crops and page through the callbacks from
// host(), and its writes land in the same fields, so a test changes a field and the next session
// call sees it. Each callback holds this object's address, so it has to stay in place and outlive
// the session that uses them.
struct FakeWorkspace {
  std::optional<std::string> selected;
  bool video = false;
  std::optional<ShootingCropSession::DisplayImage> image;
  std::map<std::string, PhotoCropGeometry> crops;
  std::string paneRaw = "crop";
  // Keeps each write in order, including those with no crop, so a test can tell a crop that was
  // removed from one that was never written; `crops` shows just the end state.
  std::vector<std::pair<std::optional<PhotoCropGeometry>, std::string>> remembered;
  int closed = 0;

  ShootingCropSession::Host host() {
    ShootingCropSession::Host h;
    h.selectedPhotoID = [this] { return selected; };
    h.selectedIsVideo = [this] { return video; };
    h.displayImage = [this] { return image; };
    h.storedCrop = [this](const std::string& id) -> std::optional<PhotoCropGeometry> {
      auto it = crops.find(id);
      return it == crops.end() ? std::nullopt : std::optional(it->second);
    };
    h.rememberCrop = [this](const std::optional<PhotoCropGeometry>& crop, const std::string& id) {
      remembered.emplace_back(crop, id);
      // A crop that has no stored form takes the photo's entry away, so a photo counts as
      // uncropped exactly when the map lacks its id.
      if (auto stored = PhotoCropGeometry::stored(crop)) {
        crops[id] = *stored;
      } else {
        crops.erase(id);
      }
    };
    h.paneRaw = [this] { return paneRaw; };
    h.setPaneRaw = [this](std::string_view raw) { paneRaw = std::string(raw); };
    h.sessionClosed = [this] { ++closed; };
    return h;
  }
};

class ShootingCropSessionTest : public ::testing::Test {
 protected:
  // Declared before the session, because members are built in declaration order and the session's
  // initializer calls ws.host().
  FakeWorkspace ws;
  ShootingCropSession session{ws.host()};

  // Sets the selection and the preview before telling the session, which needs both to open. As
  // the page starts as "crop", a draft is open when this returns.
  void select(const std::string& id, std::uint64_t imageID = 1, PhotoCropPixelSize size = {600, 400}) {
    ws.selected = id;
    ws.image = ShootingCropSession::DisplayImage{imageID, size};
    session.replaceCropSession(id);
  }
};

TEST_F(ShootingCropSessionTest, OpensOnlyForASelectedPhotoWithAPreview) {
  EXPECT_FALSE(session.ensureCropEditing());  // nothing selected
  ws.selected = "a";
  EXPECT_FALSE(session.ensureCropEditing());  // no preview yet
  // With no preview yet, choosing the page arms it without opening a draft.
  session.choosePane(Pane::crop);
  EXPECT_TRUE(session.armed());
  ws.image = ShootingCropSession::DisplayImage{7, {600, 400}};
  session.refreshCropSessionAfterPreviewChange();  // the armed page opens when the preview arrives
  ASSERT_TRUE(session.editing());
  EXPECT_EQ(session.editing()->photoID, "a");

  ws.selected = "v";
  // The photo's preview and the crop page are both still in place here, so it is the video flag
  // alone that stops a session from opening.
  ws.video = true;
  session.replaceCropSession("v");
  EXPECT_FALSE(session.editing());
  EXPECT_FALSE(session.armed());
}

TEST_F(ShootingCropSessionTest, APreviewUpgradeChangesOnlyTheImageSize) {
  select("a");
  session.rotate(true);
  session.applyAspect(CropAspectLock::square());
  // A copy taken before the upgrade, to compare the draft against afterwards.
  const auto before = session.model();
  // Ten times the pixels at the same 3:2 shape. The crop is held as fractions of the image, so it
  // can stay equal to the last digit.
  ws.image = ShootingCropSession::DisplayImage{2, {6000, 4000}};
  session.refreshCropSessionAfterPreviewChange();
  const auto after = session.model();
  EXPECT_EQ(after.imageSize, (PhotoCropPixelSize{6000, 4000}));
  EXPECT_EQ(after.crop, before.crop);
  EXPECT_EQ(after.quarterTurns, 1);
  EXPECT_EQ(session.editing()->aspectLock, CropAspectLock::square());
}

TEST_F(ShootingCropSessionTest, CarriedAspectAndRegionReachOnlyUncroppedPhotos) {
  select("a");
  session.applyAspect(CropAspectLock::fourThree());
  // Photo "c" has a crop of its own and "b" has none, which decides who receives the carried 4:3.
  ws.crops["c"] = PhotoCropGeometry::edges(0, 0, 0.5, 0.5, 0, 0);
  select("b", 2);
  EXPECT_EQ(session.editing()->aspectLock, CropAspectLock::fourThree());
  const auto m = session.model();
  // Width and height are fractions of a 600 x 400 image, so they are turned into pixels before the
  // ratio is taken: a full-height crop 0.8889 wide gives 533.3 / 400 = 1.333.
  EXPECT_NEAR(m.crop.width * 600 / (m.crop.height * 400), 4.0 / 3.0, 1e-4);
  select("c", 3);
  // The stored crop names no lock, so the draft is free and keeps its stored width of 0.5 instead
  // of the carried values.
  EXPECT_EQ(session.editing()->aspectLock, CropAspectLock::free());
  EXPECT_NEAR(session.model().crop.width, 0.5, 1e-9);

  // A selection change on another page clears the carried values.
  ws.paneRaw = "files";
  session.replaceCropSession("d");
  EXPECT_FALSE(session.carriedAspect());
  EXPECT_FALSE(session.carriedCrop());
}

TEST_F(ShootingCropSessionTest, StraightenedOrTurnedDraftsKeepTheLastCarriedRegion) {
  select("a");
  // A level, unturned draft hands its region on to be carried.
  session.setModel(session.model().withCrop({0.1, 0.1, 0.5, 0.5}));
  ASSERT_TRUE(session.carriedCrop());
  const auto region = *session.carriedCrop();
  auto straightened = session.model();
  // An angle of 0.01 already counts as straightened, so the new region is not carried; 0.0099
  // below still counts as level, and its 0.3 wide region replaces the old one.
  straightened.straightenAngle = 0.01;
  straightened.crop = {0.2, 0.2, 0.3, 0.3};
  session.setModel(straightened);
  EXPECT_EQ(*session.carriedCrop(), region);
  straightened.straightenAngle = 0.0099;
  session.setModel(straightened);
  EXPECT_NEAR(session.carriedCrop()->width, 0.3, 1e-9);
}

TEST_F(ShootingCropSessionTest, DirtyDraftsKeepTheCropPageAndDisableTheOtherTabs) {
  select("a");
  session.applyAspect(CropAspectLock::threeTwo());  // the full frame is already 3:2: still clean
  EXPECT_FALSE(session.cropDraftIsDirty());
  session.rotate(true);
  EXPECT_TRUE(session.cropDraftIsDirty());
  EXPECT_FALSE(session.tabEnabled(Pane::files));
  // While the draft is dirty the request is refused: the stored page and the draft both stay as
  // they were.
  session.choosePane(Pane::files);
  EXPECT_EQ(ws.paneRaw, "crop");
  EXPECT_TRUE(session.editing());
  // Cancelling drops the draft and reports the close once, after which the same page change goes
  // through.
  session.cancelCrop();
  EXPECT_EQ(ws.closed, 1);
  session.choosePane(Pane::files);
  EXPECT_EQ(ws.paneRaw, "files");
  EXPECT_FALSE(session.armed());
  // This pane has no page of its own here: choosing it stores and shows the adjustments page.
  session.choosePane(Pane::test);
  EXPECT_EQ(ws.paneRaw, "adjustments");
  EXPECT_EQ(session.pane(), Pane::adjustments);
}

TEST_F(ShootingCropSessionTest, ApplyWritesTheSessionPhotoAndAFullFrameRemovesTheCrop) {
  session.applyCrop();
  session.cancelCrop();
  EXPECT_EQ(ws.closed, 0);  // nothing to close: the viewer keeps its zoom
  select("a");
  // A turn the other way from 0 wraps round to 3 quarter turns, the value checked in the write
  // below.
  session.rotate(false);
  ws.selected = "b";  // the selection moved, the session still names "a"
  session.applyCrop();
  ASSERT_EQ(ws.remembered.size(), 1u);
  EXPECT_EQ(ws.remembered[0].second, "a");
  ASSERT_TRUE(ws.remembered[0].first);
  EXPECT_EQ(ws.remembered[0].first->rotationQuarterTurns, 3);
  EXPECT_FALSE(session.editing());
  EXPECT_FALSE(session.armed());

  select("a", 5);
  // The draft is untouched, but the photo now has a stored crop that can be taken away.
  EXPECT_TRUE(session.canRestoreOriginalGeometry());
  session.rotate(true);  // back to the full frame
  // Dirty is measured against the stored crop, not the full frame: 3 + 1 turns wrap to 0, which
  // differs from the stored 3.
  EXPECT_TRUE(session.cropDraftIsDirty());
  session.applyCrop();
  // A full frame is written as no crop at all, which removes the entry.
  EXPECT_FALSE(ws.remembered.back().first);
  EXPECT_FALSE(ws.crops.contains("a"));
}

TEST_F(ShootingCropSessionTest, RestoreAndOutputSize) {
  select("a");
  EXPECT_FALSE(session.canRestoreOriginalGeometry());
  session.applyAspect(CropAspectLock::square());
  // An unapplied draft is enough to make restoring available, with nothing stored yet.
  EXPECT_TRUE(session.canRestoreOriginalGeometry());
  // The size follows the dimensions passed in, not the preview: a square in 600 x 400 is 2/3 of
  // the width and the full height, so 6000 x 4000 gives 4000 x 4000.
  EXPECT_EQ(session.cropOutputPixelSize(6000, 4000), (PhotoCropPixelSize{4000, 4000}));
  EXPECT_FALSE(session.cropOutputPixelSize(0, 4000));
  // Restoring needs no apply: it closes the draft and writes an empty crop at once.
  session.restoreOriginalGeometry();
  EXPECT_FALSE(session.editing());
  ASSERT_EQ(ws.remembered.size(), 1u);
  EXPECT_FALSE(ws.remembered[0].first);
  ws.video = true;
  EXPECT_FALSE(session.canRestoreOriginalGeometry());
}

TEST_F(ShootingCropSessionTest, StraightenReadsTheStoredAngleAndOpensASessionToWrite) {
  ws.selected = "a";
  ws.crops["a"] = PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 5, 0, CropAspectLock::ratio(2, 3));
  // No preview is set, so no draft exists and both the angle and the lock come from the stored
  // crop.
  EXPECT_EQ(session.straightenAngle(), 5);
  EXPECT_EQ(session.visibleAspectLock(), CropAspectLock::ratio(2, 3));
  ws.image = ShootingCropSession::DisplayImage{1, {600, 400}};
  // Writing needs a draft, so the setter opens one from the stored crop now that a preview is
  // there.
  session.setStraightenAngle(-3);
  ASSERT_TRUE(session.editing());
  EXPECT_EQ(session.straightenAngle(), -3);
  session.resetStraighten();
  EXPECT_EQ(session.straightenAngle(), 0);
  // Resetting the angle leaves the lock taken from the stored crop alone.
  EXPECT_EQ(session.editing()->aspectLock, CropAspectLock::ratio(2, 3));
}

TEST(ShootingCropSessionEditingTest, DraftsDifferingOnlyInTheLockAreNotEqual) {
  const CropEditorModel model({600, 400}, std::nullopt);
  const ShootingCropSession::Editing free{"p1", model, CropAspectLock::free()};
  EXPECT_EQ(free, (ShootingCropSession::Editing{"p1", model, CropAspectLock::free()}));
  EXPECT_NE(free, (ShootingCropSession::Editing{"p1", model, CropAspectLock::original()}));
  // Ratios are compared without tolerance: 3 / 2 = 1.5 and 3 / 2.0001 = 1.499925 are different
  // locks.
  EXPECT_NE((ShootingCropSession::Editing{"p1", model, CropAspectLock::ratio(3, 2)}),
            (ShootingCropSession::Editing{"p1", model, CropAspectLock::ratio(3, 2.0001)}));
}

}  // namespace
}  // namespace kelmora
