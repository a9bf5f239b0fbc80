// Guards the display surface against showing frames of another photo or an older render, a view
// made twice or left behind when the canvas changes, frames shown while a crop is on screen, a canvas
// that keeps hiding its own picture after the frame went, and a watchdog told nothing is pending
// while a frame still waits for the screen.
#include "Mac/Depth/KelmoraDepthDisplaySurface.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/Mac/Depth/DepthDisplayFakes.hpp"

namespace kelmora {
namespace {

using test::FakeCanvas;
using test::FakePreview;

// Drives the display surface with a fake canvas and preview and checks which frames it keeps,
// queues and reveals. Attaching gives the surface a view, and presenting stores a texture if photo
// and generation fit the owner, then queues it to the view. The canvas switches to the Metal
// picture only once the fake reports the queued draw as done, and until then the surface counts as
// waiting. Clearing undoes the switch but keeps the owner. Much of the behaviour is checked
// through log lines, so their exact text and order matter.
ImageBitmapRef grey(int width, int height) {
  return *ImageBitmap::fromStraightRGBA(
      width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 200));
}

// The callbacks hold the fixture's own address, so it must stay where it was built and not be
// copied or moved.
struct SurfaceFixture {
  // Has to stay declared before the surface, whose initializer uses it; members are built in the
  // order they are declared.
  std::shared_ptr<const KelmoraDepthDevice> device = KelmoraDepthDevice::systemDefault();
  KelmoraDepthDisplaySurface surface{device, device->makeCommandQueue()};
  std::shared_ptr<FakeCanvas> canvas = std::make_shared<FakeCanvas>();
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::int64_t>> presented;

  SurfaceFixture() {
    surface.onLog = [this](const std::string& line) { lines.push_back(line); };
    surface.onFramePresented = [this](const std::string& id, std::int64_t g) {
      presented.emplace_back(id, g);
    };
  }
  // Wraps a new texture on each call, so comparing pointers tells frames apart although their
  // pixels are alike. It carries this device's id, without which the surface would refuse it as a
  // device mismatch.
  KelmoraDepthTextureRef frame(int width = 64, int height = 48) {
    return KelmoraDepthTexture::wrapping(grey(width, height), device->registryID());
  }
  // Dereferences the surface's preview, so a canvas must have been attached first.
  FakePreview& view() { return static_cast<FakePreview&>(*surface.preview()); }
  bool logged(std::string_view prefix) const {
    return std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(prefix); });
  }
};

TEST(KelmoraDepthDisplaySurface, AcceptsOnlyTheOwnersFramesOfItsGenerationOrNewer) {
  SurfaceFixture f;
  f.surface.attach(f.canvas);
  const auto a5 = f.frame();
  f.surface.retarget("A", 5);
  struct Case {
    const char* photo;
    std::int64_t generation;
    bool accepted;
  };
  // The rows share one surface and run in order. B is refused although 9 is above 5, so the photo
  // counts before the number; A 4 is too old, A 5 matches exactly and A 6 is newer.
  for (const Case& c : {Case{"B", 9, false}, Case{"A", 4, false}, Case{"A", 5, true}, Case{"A", 6, true}}) {
    const auto texture = f.frame();
    // Kept to show that a refused frame leaves the earlier one in place instead of clearing it.
    const auto before = f.surface.latest();
    // Emptied for each row, so that a refusal can be held to exactly one line.
    f.lines.clear();
    f.surface.present(texture, {}, c.photo, c.generation);
    EXPECT_EQ(f.surface.latest() == texture, c.accepted) << c.photo << c.generation;
    if (!c.accepted) {
      EXPECT_EQ(f.surface.latest(), before);
      ASSERT_EQ(f.lines.size(), 1u);
      EXPECT_EQ(f.lines[0], "MAC DEPTH STALE stage=present resultPhotoID=" + std::string(c.photo) +
                                " selectedPhotoID=A resultGeneration=" + std::to_string(c.generation) +
                                " currentGeneration=" + std::to_string(f.surface.ownerGeneration()) +
                                " action=discardResultOnly");
    }
  }
  // A new photo: the old photo's late frames go; with no generation yet any of the new photo's is taken.
  f.surface.retarget("B", 0);
  const auto late = f.surface.latest();
  // Generation 7 is above all that A has shown so far, yet A no longer owns the surface.
  f.surface.present(f.frame(), {}, "A", 7);
  EXPECT_EQ(f.surface.latest(), late);
  const auto b = f.frame();
  f.surface.present(b, {}, "B", 1);
  EXPECT_EQ(f.surface.latest(), b);
  // The accepted frame's generation becomes the owner's, here moving it from 0 to 1.
  EXPECT_EQ(f.surface.ownerGeneration(), 1);
}

TEST(KelmoraDepthDisplaySurface, APresentedFrameCoversTheCanvasUntilClearedAndEndsTheWait) {
  SurfaceFixture f;
  f.surface.attach(f.canvas);
  // Attaching the same canvas again must reuse the view, so the count of views made stays at 1.
  f.surface.attach(f.canvas);
  ASSERT_EQ(f.canvas->made, 1);
  EXPECT_EQ(f.canvas->hosted, f.surface.preview());
  EXPECT_EQ(f.view().rect, f.canvas->bounds());
  EXPECT_FALSE(f.surface.isAwaitingPresentation());

  const KelmoraDepthFrameInfo info{.encodeMs = 3, .gpuMs = 40, .outputWidth = 64, .outputHeight = 48};
  // No retarget came before: the first frame itself makes A the owner, as the ownership line below
  // shows.
  f.surface.present(f.frame(), info, "A", 2);
  EXPECT_EQ(f.view().source, f.surface.latest());
  EXPECT_TRUE(f.view().revealed);
  EXPECT_EQ(f.view().frameInfo(), info);
  EXPECT_TRUE(f.surface.isAwaitingPresentation());
  // Handing a frame to the view is not yet showing it. The canvas keeps its own picture until the
  // draw is done.
  EXPECT_FALSE(f.canvas->showsMetal);
  EXPECT_TRUE(
      f.logged("MAC DEPTH OWNERSHIP selectedPhotoID=A preparedPhotoID=A rendererPhotoID=A "
               "surfacePhotoID=A renderGeneration=2 presentationGeneration=2 surfaceID=" +
               f.surface.surfaceID() + " viewAttached=true ownerValid=true"));

  // Completes the queued draw, which ends the wait, switches the canvas over and reports photo and
  // generation to onFramePresented.
  f.view().drawQueued();
  EXPECT_FALSE(f.surface.isAwaitingPresentation());
  EXPECT_TRUE(f.canvas->showsMetal);
  EXPECT_EQ(f.presented, (std::vector<std::pair<std::string, std::int64_t>>{{"A", 2}}));

  // Takes the frame out of the view, drops the pending info and gives the canvas its own picture
  // back.
  f.surface.clear();
  EXPECT_FALSE(f.canvas->showsMetal);
  EXPECT_EQ(f.view().source, nullptr);
  EXPECT_FALSE(f.surface.pendingInfo());
  f.surface.present(f.frame(), {}, "A", 3);  // the owner stays, so its next frame shows again
  EXPECT_NE(f.view().source, nullptr);
  EXPECT_TRUE(f.surface.isAwaitingPresentation());
}

TEST(KelmoraDepthDisplaySurface, AShownCropKeepsTheGateClosedWhileFramesAreStillAccepted) {
  SurfaceFixture f;
  // Set before attaching, so the gate is closed from the view's first moment on.
  f.canvas->crop = true;
  f.surface.attach(f.canvas);
  EXPECT_FALSE(f.view().gate);
  const auto texture = f.frame();
  f.surface.present(texture, {}, "A", 1);
  EXPECT_EQ(f.surface.latest(), texture);
  // The gate holds back the reveal, not the work: the frame is stored and queued once while the
  // view stays hidden.
  EXPECT_EQ(f.view().queued, 1);
  EXPECT_FALSE(f.view().gate);
  EXPECT_FALSE(f.view().revealed);
  EXPECT_FALSE(f.canvas->showsMetal);
}

TEST(KelmoraDepthDisplaySurface, FramesThatCannotBeDrawnAreKeptAndSayWhy) {
  {  // no device: not available, no view, every frame stored with the pipeline line
    KelmoraDepthDisplaySurface surface(nullptr, nullptr);
    std::vector<std::string> lines;
    surface.onLog = [&](const std::string& l) { lines.push_back(l); };
    EXPECT_FALSE(surface.available());
    auto canvas = std::make_shared<FakeCanvas>();
    surface.attach(canvas);
    EXPECT_EQ(canvas->made, 0);
    const auto texture = KelmoraDepthTexture::wrapping(grey(8, 8), 1);
    surface.present(texture, {}, "A", 1);
    EXPECT_EQ(surface.latest(), texture);
    EXPECT_EQ(lines.back(), "MAC DEPTH DISPLAY waiting reason=noPresentPipeline");
  }
  SurfaceFixture f;
  EXPECT_TRUE(f.surface.available());
  f.surface.attach(f.canvas);
  // A frame one pixel wide is refused whatever its height. It never reaches the view, so the queue
  // count stays 0.
  f.surface.present(f.frame(1, 40), {}, "A", 1);
  EXPECT_EQ(f.lines.back(), "MAC DEPTH DISPLAY waiting reason=invalidDimensions");
  EXPECT_EQ(f.view().queued, 0);

  // The id is off by one, so the texture passes for one of another device.
  f.surface.present(KelmoraDepthTexture::wrapping(grey(8, 8), f.device->registryID() + 1), {}, "A", 1);
  EXPECT_EQ(f.lines.back(), "MAC DEPTH DISPLAY waiting reason=deviceMismatch");

  f.view().window = false;
  f.lines.clear();
  f.surface.present(f.frame(), {}, "A", 1);
  // A view outside a window still gets its frame. A count of 1 also shows that neither of the two
  // frames before it was queued.
  EXPECT_EQ(f.view().queued, 1);
  ASSERT_GE(f.lines.size(), 2u);
  // The waiting reason comes just before the ownership line, which is logged last, hence the index
  // of size minus 2.
  EXPECT_EQ(f.lines[f.lines.size() - 2], "MAC DEPTH DISPLAY waiting reason=viewNotAttached");
  EXPECT_TRUE(f.lines.back().ends_with("viewAttached=false ownerValid=false"));
}

TEST(KelmoraDepthDisplaySurface, LogsTheSurfaceOncePerReadinessAndCountsLiveSurfaces) {
  SurfaceFixture f;
  // Never attached; it exists to raise the number of live surfaces to 2.
  SurfaceFixture second;
  f.surface.attach(f.canvas);  // drawable 1 × 1: not ready
  f.surface.attach(f.canvas);
  // From here the drawable has a real size, so the next present finds the surface ready and logs
  // it a second time.
  f.view().drawable = {1280, 960};
  for (int i = 0; i < 3; ++i) f.surface.present(f.frame(), {}, "A", 1);
  std::vector<std::string> surfaceLines;
  for (const auto& l : f.lines)
    if (l.starts_with("MAC DEPTH DISPLAY SURFACE")) surfaceLines.push_back(l);
  // Two attaches and three presents leave two lines, one for the state before the drawable had its
  // size and one for the state after.
  ASSERT_EQ(surfaceLines.size(), 2u);
  EXPECT_EQ(
      surfaceLines[0],
      "MAC DEPTH DISPLAY SURFACE created=true attachedToWindow=true bounds=640x480 drawableSize=1x1 device=" +
          f.device->name() + " framebufferOnly=true paused=true enableSetNeedsDisplay=true");
  EXPECT_TRUE(surfaceLines[1].find("drawableSize=1280x960") != std::string::npos);
  std::size_t lifecycle = 0;
  for (const auto& l : f.lines) {
    if (!l.starts_with("MAC DEPTH LIFECYCLE")) continue;
    ++lifecycle;
    EXPECT_TRUE(l.find("liveDisplaySurfaces=2") != std::string::npos) << l;
  }
  EXPECT_EQ(lifecycle, 2u);  // the view's creation and its attachment
  EXPECT_EQ(
      std::ranges::count_if(f.lines, [](const auto& l) { return l.starts_with("MAC DEPTH DISPLAY DEVICE"); }),
      1);
}

}  // namespace
}  // namespace kelmora
