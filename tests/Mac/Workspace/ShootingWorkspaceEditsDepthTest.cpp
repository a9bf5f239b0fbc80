// Guards against a depth status pill that never ends, ends at the wrong time or is ended by an older
// operation's timer; refocus renders that queue up behind a drag; a photo's frame prepared again for
// every render instead of once per load, or a render that waits for the whole preparation; depth edits
// that are not persisted or are written into a shooting that does not hold the photo.

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "Mac/Depth/KelmoraDepthBokehRenderer.hpp"
#include "Mac/Workspace/ShootingWorkspaceDepthHooks.hpp"
#include "Shared/Depth/KelmoraMapSample.hpp"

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

// A map with a near square in a far ground, as a portrait's disparity has.
KelmoraDisparityMap sceneMap() {
  KelmoraDisparityMap map;
  map.width = 16;
  map.height = 12;
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x) map.values.push_back(x > 4 && x < 11 && y > 3 && y < 9 ? 1.0f : 0.2f);
  map.typeFourCC = "fdis";
  KelmoraDisparityStatistics::of(map.values).applyTo(map);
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
  void make() { edits = test::makeEdits(std::make_shared<test::FakeWorkspaceHost>(host)); }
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

// The workspace over the real refocus renderer: a photo's first load prepares its frame once on the
// prepare queue and shows nothing refocused; a focus click renders from that frame without preparing
// again; the depth file is read on the viewer's inspection queue; selecting another photo drops the
// frame.
TEST_F(DepthTest, ALoadPreparesTheFrameOnceAndClicksRenderFromIt) {
  auto renderer = std::make_shared<KelmoraDepthBokehRenderer>();
  std::atomic<int> prepares{0}, renders{0};
  std::atomic<bool> readOnInspection{false};
  host.readDepth = [&, queue = host.inspection](const std::string&) {
    readOnInspection = queue.isCurrent();
    KelmoraDepthFileRead read;
    read.disparityPresent = true;
    read.map = sceneMap();
    return read;
  };
  host.prepareDepth = [&, renderer](const DepthRenderRequest& request, const std::function<bool()>& current,
                                    const std::function<void()>& onPyramid) {
    ++prepares;
    ShootingWorkspaceDepthHooks::prepare(*renderer, request, current, onPyramid);
  };
  host.depthFrameStatus = [renderer](const std::string& id, int w, int h) {
    return renderer->frameStatus(id, w, h);
  };
  host.clearDepthFrames = [renderer] { renderer->clearPrepared(); };
  host.renderDepth = [&, renderer](const DepthRenderRequest& request) {
    ++renders;
    return ShootingWorkspaceDepthHooks::render(*renderer, request);
  };
  loadP();
  EXPECT_TRUE(readOnInspection);
  ASSERT_TRUE(test::runMainUntil([&] { return renderer->frameStatus("p", 400, 300).second; }));
  ASSERT_TRUE(test::runMainUntil([] { return test::backgroundDrained(); }));
  EXPECT_EQ(prepares, 1);
  EXPECT_EQ(renders, 0) << "a photo without an edit is only prepared";
  EXPECT_FALSE(*edits->depthPreview);

  edits->setDepthFocus({0.5, 0.5});
  ASSERT_TRUE(test::runMainUntil([&] { return phase() == Phase::success; }));
  EXPECT_TRUE(*edits->depthPreview);
  EXPECT_EQ(*edits->depthPreviewID, "p");
  edits->setDepthAperture(2.0f);
  ASSERT_TRUE(test::runMainUntil([&] { return renders == 2 && phase() == Phase::success; }));
  EXPECT_EQ(prepares, 1);

  select("q");
  EXPECT_EQ(renderer->frameStatus("p", 400, 300), (std::pair{false, false}));
}

// A click while the frame is being prepared renders as soon as the blur pyramid exists and once more
// when the frame is complete; after that a click renders at once. A preparation overtaken by another
// photo is told to give up.
TEST_F(DepthTest, AClickDuringThePreparationRendersAtThePyramidAndAgainWhenComplete) {
  std::promise<void> pyramidGo, completeGo;
  auto pyramidGate = pyramidGo.get_future().share(), completeGate = completeGo.get_future().share();
  std::atomic<bool> pyramid{false}, protection{false}, gaveUp{false};
  std::atomic<int> prepares{0}, renders{0};
  host.prepareDepth = [&, pyramidGate, completeGate](const DepthRenderRequest&,
                                                     const std::function<bool()>& current,
                                                     const std::function<void()>& onPyramid) {
    if (++prepares > 1) return;
    pyramidGate.wait();
    pyramid = true;
    onPyramid();
    completeGate.wait();
    if (!current()) {
      gaveUp = true;
      return;
    }
    protection = true;
  };
  host.depthFrameStatus = [&](const std::string&, int, int) {
    return std::pair<bool, bool>{pyramid, protection};
  };
  host.renderDepth = [&](const DepthRenderRequest& request) {
    ++renders;
    return DepthRenderResult{request.preview};
  };
  loadP();
  edits->setDepthFocus({0.5, 0.5});
  edits->setDepthFocus({0.4, 0.5});
  MainQueue::drain();  // the preparation waits at its gate, so nothing else can come back
  EXPECT_EQ(renders, 0);
  EXPECT_EQ(phase(), Phase::processing);
  pyramidGo.set_value();
  ASSERT_TRUE(test::runMainUntil([&] { return renders == 1 && phase() == Phase::success; }));
  completeGo.set_value();
  ASSERT_TRUE(test::runMainUntil([&] { return renders == 2 && test::backgroundDrained(); }));
  edits->setDepthFocus({0.3, 0.5});
  ASSERT_TRUE(test::runMainUntil([&] { return renders == 3 && phase() == Phase::success; }));
  EXPECT_EQ(prepares, 1);
  EXPECT_FALSE(gaveUp);
}

TEST_F(DepthTest, APreparationOvertakenByAnotherPhotoGivesUp) {
  std::promise<void> go;
  auto gate = go.get_future().share();
  std::atomic<int> asked{0}, gaveUp{0};
  host.prepareDepth = [&, gate](const DepthRenderRequest& request, const std::function<bool()>& current,
                                const std::function<void()>&) {
    if (request.id != "p") return;
    ++asked;
    gate.wait();
    if (!current()) ++gaveUp;
  };
  host.depthFrameStatus = [](const std::string&, int, int) { return std::pair{false, false}; };
  loadP();
  ASSERT_TRUE(test::runMainUntil([&] { return asked == 1; }));
  select("q");
  go.set_value();
  ASSERT_TRUE(test::runMainUntil([&] { return gaveUp == 1; }));
}

}  // namespace
}  // namespace kelmora
