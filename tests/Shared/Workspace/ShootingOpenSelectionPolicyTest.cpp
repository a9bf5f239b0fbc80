// Guards against a workspace that opens on the wrong photo (the oldest while following the latest
// capture), chooses a photo when one is already selected, or presents the workspace only once previews
// arrive; and against the shooting section showing or hiding the workspace against its rule.
#include "Shared/Workspace/ShootingOpenSelectionPolicy.hpp"

#include <gtest/gtest.h>

#include "Shared/Workspace/ShootingWorkspacePresentation.hpp"

namespace kelmora {
namespace {

namespace Policy = ShootingOpenSelectionPolicy;

TEST(ShootingOpenSelectionPolicy, LiveCapturePicksTheNewestWhileFollowingElseTheFirst) {
  const std::vector<std::string> three{"a", "b", "c"};
  EXPECT_EQ(Policy::liveCapturePhotoID(three, true), "c");
  EXPECT_EQ(Policy::liveCapturePhotoID(three, false), "a");
  EXPECT_EQ(Policy::liveCapturePhotoID({"only"}, true), "only");
  EXPECT_EQ(Policy::liveCapturePhotoID({"only"}, false), "only");
  EXPECT_EQ(Policy::liveCapturePhotoID({}, true), std::nullopt);
  EXPECT_EQ(Policy::liveCapturePhotoID({}, false), std::nullopt);
  EXPECT_EQ(Policy::initialPhotoID(three), "a");
  EXPECT_EQ(Policy::initialPhotoID({}), std::nullopt);
}

TEST(ShootingOpenSelectionPolicy, OnlyAnOpeningWorkspaceWithoutSelectionChoosesAndNothingIsAwaited) {
  EXPECT_TRUE(Policy::shouldApplyAutomaticInitialSelection(true, false));
  EXPECT_FALSE(Policy::shouldApplyAutomaticInitialSelection(true, true));
  EXPECT_FALSE(Policy::shouldApplyAutomaticInitialSelection(false, false));
  EXPECT_FALSE(Policy::shouldApplyAutomaticInitialSelection(false, true));
  EXPECT_TRUE(Policy::requiresEnsureVisibleOnWorkspaceAppear);
  EXPECT_FALSE(ShootingWorkspaceOpen::waitsForThumbnail || ShootingWorkspaceOpen::waitsForLargePreview ||
               ShootingWorkspaceOpen::waitsForDepth);
}

TEST(ShootingWorkspacePresentation, AnOpenedLiveShootingShowsEvenWhenTheModelIsSuppressed) {
  struct Row {
    bool opened, session, suppressed, shows;
  };
  const Row rows[] = {
      {true, false, false, true},  {true, true, true, true},   {true, false, true, true},
      {false, true, false, true},  {false, true, true, false}, {false, false, false, false},
      {false, false, true, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ShootingWorkspacePresentation::shows(r.opened, r.session, r.suppressed), r.shows)
        << r.opened << r.session << r.suppressed;
  }
}

}  // namespace
}  // namespace kelmora
