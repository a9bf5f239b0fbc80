#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"
#include "Mac/Viewer/Views/ShootingInspector.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewContext.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Workspace/ShootingWorkspaceFixture.hpp"

namespace kelmora::test {

// A library in a temporary XDG tree with the real store, one shooting committed from files made by
// vips and exiftool, the assembled workspace over it, and the inspector in a plain window.
class ShootingInspectorHarness : public ::testing::Test,
                                 protected MainQueueTestClockFirst,
                                 protected ShootingWorkspaceFixture {
 protected:
  ShootingLiveViewInputs inputs;
  kelmora::test::StandInLiveViewContext context;
  std::unique_ptr<QWidget> window;
  ShootingInspector* inspector = nullptr;
  std::map<std::string, std::string> ids;  // file name -> photo ID

  explicit ShootingInspectorHarness(LiveShootingSession shooting = makeShooting("Portraits", 1'000))
      : ShootingWorkspaceFixture(std::move(shooting)) {}

  void SetUp() override {
    inputs.workspace = assembly.get();
    context.shownWorkspace = assembly.get();
    context.shownInputs = [this]() -> const ShootingLiveViewInputs& { return inputs; };
  }

  void TearDown() override {
    window.reset();
    closeWorkspace();
  }

  // A 6000 x 4000 grey JPEG of noise (fine detail at every scale) with a camera's EXIF, stored turned
  // by orientation 6.
  std::filesystem::path cameraJpeg(const std::string& name) {
    const auto noise = fixtures.path("noise.v");
    const auto out = fixtures.path(name);
    EXPECT_EQ(testing::runTool(
                  {"vips", "gaussnoise", noise.string(), "6000", "4000", "--mean", "128", "--sigma", "50"})
                  .exitCode,
              0);
    EXPECT_EQ(testing::runTool({"vips", "cast", noise.string(), out.string() + "[Q=80]", "uchar"}).exitCode,
              0);
    fixtures.exiftool({"-Make=Fujifilm", "-Model=X-T5", "-LensModel=XF33mmF1.4 R LM WR",
                       "-DateTimeOriginal=2026:05:17 14:03:22", "-Orientation#=6"},
                      out);
    return out;
  }

  std::string commit(const std::string& name, const std::filesystem::path& file) {
    std::string id = ShootingWorkspaceFixture::commit(name, name, file);
    if (!id.empty()) ids[name] = id;
    return id;
  }

  void build() {
    window = std::make_unique<QWidget>();
    window->resize(320, 900);
    inspector = static_cast<ShootingInspector*>(makeShootingInspectorPart(context, window.get()));
    context.shownInspector = inspector;
    inspector->resize(320, 900);
    window->show();
  }

  // Runs Qt's events and the main queue until `predicate` holds; the clock moves on only once the
  // decodes, renders and writes in flight have landed, so no timer races them.
  bool runUntil(const std::function<bool()>& predicate) {
    return runMainUntil(clock, [&] {
      QCoreApplication::processEvents();
      return predicate();
    });
  }

  void select(const std::string& name) {
    topics().selection()->selectOnlyPhoto(ids.at(name), FilmstripSelectionOrigin::programmatic);
    settle();
  }
  // Lets queued work (white-balance writes, refreshes) run over a second of the clock, each step once
  // the work in flight has landed, then refreshes the inspector.
  void settle() {
    EXPECT_TRUE(advanceMainClock(
        clock, std::chrono::seconds(1), [] { QCoreApplication::processEvents(); },
        std::chrono::milliseconds(50)))
        << "background work did not land";
    if (inspector) inspector->refresh();
  }
  // The crop canvas as the workspace shows it: 656 × 456 at the top left of the shown window, raised over
  // the inspector. Null when the window is never exposed.
  ShootingCropCanvas* showCropCanvas() {
    auto* canvas = makeShootingCropCanvas(context, window.get());
    canvas->setGeometry(0, 0, 656, 456);
    window->resize(std::max(window->width(), 656), std::max(window->height(), 456));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    canvas->raise();
    settle();
    return canvas;
  }
  bool previewShown(const std::string& name) {
    const auto& viewer = *assembly->viewer();
    return viewer.largePreviewToken() == ids.at(name) && viewer.largePreview.value().has_value();
  }
  std::optional<LiveShootingSession> storedShooting() const {
    return readShootingFile(library / "Shootings" / placed.sessionID.string() / "shooting.json");
  }

  static void screenshot(QWidget& widget, const std::string& name) {
    const auto folder = buildDirectory() / "artifacts" / "screenshots";
    std::filesystem::create_directories(folder);
    const QPixmap shot = widget.grab();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
  }
};

}  // namespace kelmora::test
