// Guards against a presentation window that repaints for an unchanged frame (or misses a new bitmap with
// the same pixels), keeps showing a photo after the user left the shooting, refreshes attributes while
// no window is open, or never learns that the window it opened is there.

#include "Mac/Workspace/ShootingPresentationMirror.hpp"

#include <gtest/gtest.h>

#include "Platform/Dispatch/MainQueue.hpp"

namespace kelmora {
namespace {

ImageBitmapRef solid(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 0x80);
  return *ImageBitmap::fromPremultipliedBGRA(width, height, static_cast<std::size_t>(width) * 4,
                                             std::move(pixels), {}, false);
}

TEST(ShootingPresentationMirror, PublishesOnlyChangesAndGoesBlankOnExit) {
  ShootingPresentationMirror mirror;
  ShootingPresentationMirror::Candidate candidate;
  candidate.photoID = "p1";
  candidate.editRevision = "none|asShot|r0|dev0";
  EXPECT_TRUE(mirror.publish(candidate));
  EXPECT_EQ(mirror.frame->generation, 1u);
  EXPECT_FALSE(mirror.publish(candidate));
  candidate.viewport.logicalCenter.x = 0.25;
  EXPECT_TRUE(mirror.publish(candidate));

  // The same pixels in a new bitmap are a new publication; the very same bitmap is not.
  const auto first = solid(4, 4);
  candidate.image = ShootingDisplayGeometry::displayImage(first, nullptr, std::nullopt);
  candidate.cgImage = first;
  EXPECT_TRUE(mirror.publish(candidate));
  EXPECT_FALSE(mirror.publish(candidate));
  EXPECT_EQ(mirror.frame->imageIdentifier, first->id());
  candidate.cgImage = solid(4, 4);
  EXPECT_TRUE(mirror.publish(candidate));
  EXPECT_EQ(mirror.displayCGImage(), candidate.cgImage);
  EXPECT_EQ(mirror.generation(), 4u);

  EXPECT_FALSE(mirror.refreshAttributesOnly("p1", 1, candidate.editRevision, {}));  // no window
  mirror.noteWindowOpened();
  EXPECT_TRUE(
      mirror.refreshAttributesOnly("p1", 1, candidate.editRevision, {{UUID::random(), "Side", "Left"}}));
  EXPECT_EQ(mirror.frame->viewport.logicalCenter.x, 0.25);
  EXPECT_EQ(mirror.displayCGImage(), candidate.cgImage);  // the bitmap is kept

  bool closed = false;
  mirror.closeWindowAction = [&] { closed = true; };
  mirror.existingWindowAction = [] { return true; };
  mirror.closeForShootingExit();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(mirror.isWindowOpen.value());
  EXPECT_EQ(mirror.frame.value(), ShootingPresentationMirror::Frame::empty(6));
  EXPECT_FALSE(mirror.displayCGImage());
}

TEST(ShootingPresentationMirror, OpenOrFocusOpensTheSceneOrBringsTheWindowForward) {
  ShootingPresentationMirror mirror;
  bool windowOpen = false;
  int opened = 0, focused = 0;
  mirror.existingWindowAction = [&] { return windowOpen; };
  mirror.openWindowAction = [&] {
    ++opened;
    windowOpen = true;
  };
  mirror.focusWindowAction = [&] { ++focused; };

  mirror.openOrFocus();
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(mirror.isWindowOpen.value());  // noted one main-queue turn later
  MainQueue::runUntilIdle();
  EXPECT_TRUE(mirror.isWindowOpen.value());

  mirror.openOrFocus();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(focused, 1);

  // An attributes-only refresh reaches a window that is there but not yet noted open.
  mirror.noteWindowClosed();
  EXPECT_TRUE(mirror.refreshAttributesOnly("p", 1, "r", {}));
  windowOpen = false;
  EXPECT_FALSE(mirror.refreshAttributesOnly("q", 1, "r", {}));
}

}  // namespace
}  // namespace kelmora
