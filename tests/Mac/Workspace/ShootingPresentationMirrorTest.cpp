// Guards against a presentation window that repaints for an unchanged frame, keeps showing a photo
// after the user left the shooting, or refreshes attributes while it is closed.

#include "Mac/Workspace/ShootingPresentationMirror.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(ShootingPresentationMirror, PublishesOnlyChangesAndGoesBlankOnExit) {
  ShootingPresentationMirror mirror;
  ShootingPresentationMirror::Candidate candidate;
  candidate.photoID = "p1";
  candidate.editRevision = "none|asShot|r0|dev0";
  EXPECT_TRUE(mirror.publish(candidate));
  EXPECT_EQ(mirror.frame->generation, 1u);
  EXPECT_FALSE(mirror.publish(candidate));
  candidate.viewport.centerX = 0.25;
  EXPECT_TRUE(mirror.publish(candidate));

  EXPECT_FALSE(mirror.refreshAttributesOnly("p1", 1, candidate.editRevision, {}));  // closed window
  mirror.noteWindowOpened();
  EXPECT_TRUE(
      mirror.refreshAttributesOnly("p1", 1, candidate.editRevision, {{UUID::random(), "Side", "Left"}}));
  EXPECT_EQ(mirror.frame->viewport.centerX, 0.25);

  bool closed = false;
  mirror.closeWindowAction = [&] { closed = true; };
  mirror.closeForShootingExit();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(mirror.isWindowOpen.value());
  EXPECT_EQ(mirror.frame.value(), ShootingPresentationMirror::Frame::empty(4));
}

}  // namespace
}  // namespace kelmora
