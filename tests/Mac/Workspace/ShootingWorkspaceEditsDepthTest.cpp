// Guards against a depth status pill that never ends, ends at the wrong time or is ended by an older
// operation's timer; refocus renders that queue up behind a drag; depth edits that are not persisted or
// are written into a shooting that does not hold the photo.

#include <gtest/gtest.h>

#include <future>

#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Depth/DepthDisplayFakes.hpp"
#include "tests/Mac/Workspace/ShootingWorkspaceEditsTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using Phase = KelmoraDepthStatusPhase;

KelmoraDisparityMap flatMap() {
  KelmoraDisparityMap map;
  map.width = 4;
  map.height = 4;
  map.values.assign(16, 0.5f);
  return map;
}

struct DepthTest : ::testing::Test {
  MainQueueTestClock clock;
  test::TempDir dir;
  LiveShootingStore store{{dir / "Library", std::nullopt}};
  test::FakeWorkspace workspace;
  LiveShootingSession shooting;
  test::FakeWorkspaceHost host{workspace};
  std::shared_ptr<ShootingWorkspaceEdits> edits;

  void SetUp() override {
    workspace.store = &store;
    shooting = test::placePhotos(store, workspace, dir / "files", {{"p", "jpg"}, {"q", "jpg"}, {"r", "dng"}});
    workspace.reviewing = shooting.sessionID;
    ShootingDisplayImage preview;
    preview.bitmap = test::greyBitmap(400, 300);
    workspace.largePreview = preview;
    workspace.largePreviewToken = "p";
    host.readDepth = [](const std::string&) {
      KelmoraDepthFileRead read;
      read.disparityPresent = true;
      read.map = flatMap();
      return read;
    };
  }
  void make() { edits = ShootingWorkspaceEdits::make(std::make_shared<test::FakeWorkspaceHost>(host)); }
  void select(const std::string& id) {
    workspace.selected = id;
    ++workspace.viewerSelectionGeneration;
    edits->startDepthLoad(id,
                          workspace.items[id == "p"   ? 0
                                          : id == "q" ? 1
                                                      : 2]
                              .path,
                          workspace.viewerSelectionGeneration, true);
  }
  void loadP() {
    make();
    select("p");
    ASSERT_TRUE(
        test::runMainUntil([&] { return *edits->depthAvailability == KelmoraDepthAvailability::available; }));
  }
  Phase phase() const { return edits->depthInteractionStatus->phase; }
  std::optional<PortableDepthEdit> editOnDisk(const std::string& id) {
    auto file =
        test::readShootingFile(dir / "Library" / "Shootings" / shooting.sessionID.string() / "shooting.json");
    if (!file || !file->edits || !file->edits->contains(id)) return std::nullopt;
    return file->edits->at(id);
  }
};

// A render that never produces a frame: applying, slow after 3 s, failed after 8 s, gone after 12 s.
// A frame that still arrives after the failure turns it into success, hidden 1 s later.
TEST_F(DepthTest, StatusTimelineOfARenderThatNeverFinishes) {
  struct Case {
    bool frameAfterFailure;
  };
  for (const Case& c : {Case{false}, Case{true}}) {
    loadP();
    edits->setDepthFocus({0.5, 0.5});
    const auto status = *edits->depthInteractionStatus;
    EXPECT_EQ(status.phase, Phase::processing);
    EXPECT_EQ(status.photoID, "p");
    EXPECT_GT(status.generation, 0);
    clock.advance(2900ms);
    EXPECT_FALSE(edits->depthInteractionStatus->slow);
    clock.advance(100ms);
    EXPECT_TRUE(edits->depthInteractionStatus->slow);
    EXPECT_EQ(phase(), Phase::processing);
    clock.advance(5s);  // 8 s
    EXPECT_EQ(phase(), Phase::failed);
    EXPECT_FALSE(edits->depthInteractionStatus->slow);
    if (c.frameAfterFailure) {
      clock.advance(1s);  // 9 s
      edits->noteDepthFramePresented("p", status.generation);
      EXPECT_EQ(phase(), Phase::success);
      clock.advance(999ms);
      EXPECT_EQ(phase(), Phase::success);
      clock.advance(1ms);
      EXPECT_EQ(phase(), Phase::idle);
    } else {
      clock.advance(3900ms);
      EXPECT_EQ(phase(), Phase::failed);
      clock.advance(100ms);  // 12 s
      EXPECT_EQ(phase(), Phase::idle);
    }
  }
}

TEST_F(DepthTest, ASecondClickRestartsTheTimersAndOldOnesDoNothing) {
  loadP();
  edits->setDepthFocus({0.5, 0.5});
  const auto first = edits->depthInteractionStatus->operationID;
  clock.advance(2s);
  edits->setDepthFocus({0.2, 0.2});
  EXPECT_NE(edits->depthInteractionStatus->operationID, first);
  clock.advance(1s);  // 3 s after the first click
  EXPECT_FALSE(edits->depthInteractionStatus->slow);
  clock.advance(2s);
  EXPECT_TRUE(edits->depthInteractionStatus->slow);
  clock.advance(3s);  // 8 s after the first
  EXPECT_EQ(phase(), Phase::processing);
  clock.advance(2s);
  EXPECT_EQ(phase(), Phase::failed);
  // A failure or frame reported for an older generation leaves the record alone.
  edits->noteDepthFramePresented("p", edits->depthInteractionStatus->generation - 1);
  EXPECT_EQ(phase(), Phase::failed);
}

TEST_F(DepthTest, AClickOnASmallPreviewIsRefusedForFourSeconds) {
  loadP();
  workspace.largePreview->bitmap = test::greyBitmap(320, 200);
  edits->setDepthFocus({0.5, 0.5});
  EXPECT_EQ(phase(), Phase::failed);
  EXPECT_EQ(edits->depthInteractionStatus->generation, 0);
  edits->failDepthInteraction(0, "p");
  clock.advance(3999ms);
  EXPECT_EQ(phase(), Phase::failed);
  clock.advance(1ms);
  EXPECT_EQ(phase(), Phase::idle);
}

TEST_F(DepthTest, ARenderedFrameIsPublishedAndTheStatusHidesAfterOneSecond) {
  host.renderDepth = [](const DepthRenderRequest& request) { return DepthRenderResult{request.preview}; };
  loadP();
  edits->setDepthFocus({0.5, 0.5});
  ASSERT_TRUE(test::runMainUntil([&] { return phase() == Phase::success; }));
  EXPECT_TRUE(*edits->depthPreview);
  EXPECT_EQ(*edits->depthPreviewID, "p");
  clock.advance(1s);
  EXPECT_EQ(phase(), Phase::idle);
}

TEST_F(DepthTest, ClicksDuringARenderRenderOnlyTheLastOneAfterIt) {
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::mutex lock;
  std::vector<double> rendered;
  host.renderDepth = [&, gate](const DepthRenderRequest& request) {
    {
      std::lock_guard hold(lock);
      rendered.push_back(request.edit->focusPointNormalized.x);
    }
    gate.wait();
    return DepthRenderResult{request.preview};
  };
  loadP();
  edits->setDepthFocus({0.1, 0.5});
  for (double x : {0.2, 0.3, 0.4}) edits->setDepthFocus({x, 0.5});
  release.set_value();
  ASSERT_TRUE(test::runMainUntil([&] {
    std::lock_guard hold(lock);
    return rendered.size() == 2 && phase() == Phase::success;
  }));
  EXPECT_EQ(rendered, (std::vector<double>{0.1, 0.4}));
}

TEST_F(DepthTest, EditsArePersistedWithClampedControls) {
  loadP();
  edits->setDepthFocus({0.25, 0.75});
  auto stored = editOnDisk("p");
  ASSERT_TRUE(stored);
  EXPECT_DOUBLE_EQ(stored->focusX, 0.25);
  EXPECT_DOUBLE_EQ(stored->focusY, 0.75);
  EXPECT_FLOAT_EQ(stored->focusDisparity, 0.5f);
  EXPECT_TRUE(workspace.contentModified.contains("p"));

  edits->setDepthAperture(20);
  EXPECT_FLOAT_EQ(editOnDisk("p")->aperture, 16);
  edits->setDepthAperture(1.4f);
  const auto op = edits->depthInteractionStatus->operationID;
  edits->setDepthAperture(1.40005f);  // within the tolerance: nothing happens
  EXPECT_EQ(edits->depthInteractionStatus->operationID, op);
  edits->setDepthBlurStrength(0.1f);
  EXPECT_FLOAT_EQ(editOnDisk("p")->blurStrengthScale, 0.25f);
  EXPECT_FLOAT_EQ(editOnDisk("p")->aperture, 1.4f);

  // The stored edit comes back with its aperture when the photo is selected again.
  select("q");
  EXPECT_FLOAT_EQ(*edits->depthAperture, 4.0f);
  select("p");
  EXPECT_FLOAT_EQ(*edits->depthAperture, 1.4f);
  ASSERT_TRUE(
      test::runMainUntil([&] { return *edits->depthAvailability == KelmoraDepthAvailability::available; }));

  edits->resetDepthEdit();
  EXPECT_FALSE(editOnDisk("p"));
  EXPECT_FALSE(edits->depthEdits().contains("p"));
  EXPECT_FLOAT_EQ(*edits->depthAperture, 4.0f);
}

// Without a shooting under review, edits used to go into the active shooting even when it does not hold
// the photo.
TEST_F(DepthTest, AnEditOfAPhotoTheActiveShootingLacksStaysInMemory) {
  test::FakeWorkspace other;
  auto active =
      test::placePhotos(store, other, dir / "active", {{"x", "jpg"}}, LiveShootingLifecycle::active, 2'000);
  workspace.reviewing.reset();
  loadP();
  edits->setDepthFocus({0.5, 0.5});
  EXPECT_TRUE(edits->depthEdits().contains("p"));
  EXPECT_FALSE(store.session(active.sessionID)->edits);
}

TEST_F(DepthTest, AvailabilityAnswersNoDepthWithoutAReaderOrForOtherFiles) {
  make();
  select("r");
  EXPECT_EQ(*edits->depthAvailability, KelmoraDepthAvailability::noDepth);
  host.readDepth = nullptr;
  make();
  select("p");
  EXPECT_EQ(*edits->depthAvailability, KelmoraDepthAvailability::noDepth);
  edits->setDepthFocus({0.5, 0.5});
  EXPECT_EQ(phase(), Phase::idle);
}

TEST_F(DepthTest, SelectingAnotherPhotoClearsTheStatusAtOnce) {
  loadP();
  edits->setDepthFocus({0.5, 0.5});
  select("q");
  EXPECT_EQ(*edits->depthInteractionStatus, KelmoraDepthInteractionStatus{});
  clock.advance(20s);
  EXPECT_EQ(phase(), Phase::idle);
}

TEST_F(DepthTest, AMissingFileHasNoDepthAndAnOutsideEditReadsTheDepthAgain) {
  make();
  std::filesystem::remove(workspace.items[1].path);
  select("q");
  EXPECT_EQ(*edits->depthAvailability, KelmoraDepthAvailability::loading);
  ASSERT_TRUE(
      test::runMainUntil([&] { return *edits->depthAvailability == KelmoraDepthAvailability::noDepth; }));

  select("p");
  ASSERT_TRUE(
      test::runMainUntil([&] { return *edits->depthAvailability == KelmoraDepthAvailability::available; }));
  edits->applyExternalEdit({"p", workspace.items[0].path, Date::now()});
  EXPECT_EQ(*edits->depthAvailability, KelmoraDepthAvailability::loading);
  ASSERT_TRUE(
      test::runMainUntil([&] { return *edits->depthAvailability == KelmoraDepthAvailability::available; }));
}

// A frame handed to the display surface: the status waits for the view to draw it, and while a frame
// waits for the screen the watchdog re-arms by 4 s instead of failing, up to 16 s after the click. A
// cropped photo's frame is shown as a bitmap instead, and the surface is cleared.
TEST_F(DepthTest, AFrameOnTheDisplaySurfaceSucceedsOnceDrawnAndTheWatchdogWaitsForItUpToSixteenSeconds) {
  const auto device = KelmoraDepthDevice::systemDefault();
  const auto surface = std::make_shared<KelmoraDepthDisplaySurface>(device, device->makeCommandQueue());
  const auto canvas = std::make_shared<test::FakeCanvas>();
  surface->attach(canvas);
  host.depthDisplay = [surface] { return surface; };
  host.renderDepth = [device](const DepthRenderRequest& request) {
    DepthRenderResult result{request.preview};
    result.texture = KelmoraDepthTexture::wrapping(request.preview, device->registryID());
    return result;
  };
  loadP();
  auto& view = static_cast<test::FakePreview&>(*surface->preview());

  edits->setDepthFocus({0.5, 0.5});
  ASSERT_TRUE(test::runMainUntil([&] { return phase() == Phase::presenting; }));
  EXPECT_EQ(view.source, surface->latest());
  EXPECT_EQ(surface->ownerPhotoID(), "p");
  EXPECT_FALSE(*edits->depthPreview);
  EXPECT_TRUE(surface->isAwaitingPresentation());
  clock.advance(8s);
  EXPECT_EQ(phase(), Phase::presenting);
  clock.advance(4s);  // 12 s
  EXPECT_EQ(phase(), Phase::presenting);
  view.drawQueued();
  EXPECT_EQ(phase(), Phase::success);
  EXPECT_TRUE(canvas->showsMetal);
  EXPECT_FALSE(surface->isAwaitingPresentation());

  edits->setDepthFocus({0.3, 0.5});
  ASSERT_TRUE(test::runMainUntil([&] { return phase() == Phase::presenting; }));
  clock.advance(12s);
  EXPECT_EQ(phase(), Phase::presenting);
  clock.advance(4s);  // 16 s, never drawn
  EXPECT_EQ(phase(), Phase::failed);

  edits->rememberCrop(PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 0, 0), "p");
  edits->setDepthFocus({0.6, 0.5});
  ASSERT_TRUE(test::runMainUntil([&] { return phase() == Phase::success; }));
  EXPECT_TRUE(*edits->depthPreview);
  EXPECT_FALSE(surface->latest());
  EXPECT_FALSE(canvas->showsMetal);
}

}  // namespace
}  // namespace kelmora
