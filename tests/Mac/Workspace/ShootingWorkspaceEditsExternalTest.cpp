// Guards against an outside edit that leaves a stale picture of the photo anywhere, reloads a viewer
// that shows another photo or plays a video, or forgets to record the change in the shooting.

#include <gtest/gtest.h>

#include "tests/Mac/Workspace/ShootingWorkspaceEditsTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// The tests assert as soon as applyExternalEdit returns, with no queue run in between, so they
// cover what the call does synchronously. Members are destroyed in reverse order, so edits goes
// before the workspace and store that its host points at.
struct ExternalEditTest : ::testing::Test {
  test::TempDir dir;
  LiveShootingStore store{{dir / "Library", std::nullopt}};
  test::FakeWorkspace workspace;
  LiveShootingSession shooting;
  std::shared_ptr<ShootingWorkspaceEdits> edits;
  const Date eventAt = Date::fromSecondsSince1970(1'700'000'000);

  void SetUp() override {
    workspace.store = &store;
    shooting = test::placePhotos(store, workspace, dir / "files", {{"a", "jpg"}, {"b", "jpg"}});
    workspace.reviewing = shooting.sessionID;
    workspace.selected = "a";
    workspace.inspectionIdentity = "a";
    // Set up front so that a false seen after an edit can only have come from that edit.
    for (auto& item : workspace.items) item.thumbReady = true;
    edits = test::makeEdits(workspace.host());
  }
};

TEST_F(ExternalEditTest, TheOpenPhotoIsForgottenEverywhereAndReloaded) {
  edits->applyExternalEdit({"a", workspace.items[0].path, eventAt});
  EXPECT_EQ(workspace.count("forgetCachedPictures a"), 1);
  EXPECT_TRUE(workspace.items[0].thumb.filmstripPlaceholder);
  EXPECT_FALSE(workspace.items[0].thumbReady);
  EXPECT_EQ(workspace.count("requestThumbnail a urgent bypass"), 1);
  EXPECT_EQ(workspace.tier, ShootingPreviewTier::loadingLargePreview);
  // An empty optional does not equal false, so this also proves that the setter was called.
  EXPECT_EQ(workspace.largePreviewIsFinal, false);
  EXPECT_EQ(workspace.count("reloadInspection a externalEdit"), 1);
  EXPECT_EQ(workspace.count("queueLargePreview a bypass"), 1);
  EXPECT_EQ(workspace.contentModified.at("a"), eventAt);
  // Read back from disk, because the date in the fake workspace does not show that the shooting
  // was saved.
  auto file =
      test::readShootingFile(dir / "Library" / "Shootings" / shooting.sessionID.string() / "shooting.json");
  EXPECT_EQ(file->photo("a")->contentModifiedAt, eventAt);
}

TEST_F(ExternalEditTest, TheViewerIsLeftAloneForOtherPhotosAndWhileAVideoPlays) {
  struct Case {
    std::string photoID;
    std::optional<std::string> playing;
    std::string thumbnailRequest;
  };
  // Photo b is not selected, so its thumbnail is requested without urgency. Photo a is selected
  // but playing: its thumbnail is still urgent, while the viewer must stay untouched.
  for (const Case& c : {Case{"b", std::nullopt, "requestThumbnail b bypass"},
                        Case{"a", "a", "requestThumbnail a urgent bypass"}}) {
    workspace.log.clear();
    // Emptied so that a tier found below was set in this round.
    workspace.tier.reset();
    workspace.playingPhotoID = c.playing;
    edits->applyExternalEdit({c.photoID, "", eventAt});
    EXPECT_EQ(workspace.count("forgetCachedPictures " + c.photoID), 1);
    EXPECT_EQ(workspace.count(c.thumbnailRequest), 1);
    EXPECT_FALSE(workspace.tier);
    EXPECT_EQ(workspace.count("queueLargePreview " + c.photoID + " bypass"), 0);
  }
}

TEST_F(ExternalEditTest, APhotoNotInTheFilmstripIsIgnoredAndAPathAloneFindsItsPhoto) {
  edits->applyExternalEdit({"elsewhere", "", eventAt});
  EXPECT_TRUE(workspace.log.empty());
  workspace.reviewing.reset();
  // With an empty ID only the path can identify the photo; items[1] is b.
  edits->applyExternalEdit({"", workspace.items[1].path, eventAt});
  EXPECT_EQ(workspace.count("forgetCachedPictures b"), 1);
  EXPECT_FALSE(workspace.contentModified.contains("b"));  // no shooting under review to record it in
}

}  // namespace
}  // namespace kelmora
