/*
 * Lets a test drive the assembled viewer by file name and wait for its asynchronous results. SetUp
 * commits the photos and points the context at the workspace; build() then creates the viewer from
 * that context, so it must run before `window` or `viewer` is used. Selections go in through the
 * workspace's topics, and results are read back from pipeline() or the widgets.
 */
#pragma once

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Viewer/Views/ViewerTestFixtures.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewContext.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/Workspace/ShootingWorkspaceFixture.hpp"

namespace kelmora::viewer_test {

// A library in a temporary XDG tree with the real store, one shooting committed from the viewer
// fixtures, the assembled workspace over it and the viewer in a plain window.
class ViewerAreaHarness : public ::testing::Test, protected test::ShootingWorkspaceFixture {
 protected:
  ShootingLiveViewInputs inputs;
  kelmora::test::StandInLiveViewContext context;
  std::unique_ptr<QWidget> window;
  ShootingViewerArea* viewer = nullptr;
  std::map<std::string, std::string> ids;  // file name -> photo ID

  ViewerAreaHarness() : ShootingWorkspaceFixture("Portraits") {}

  void SetUp() override {
    ASSERT_TRUE(testing::toolsInstalled({"vips", "exiftool", "heif-enc"}));
    ASSERT_TRUE(viewerFixtures().ok()) << "the viewer's fixture files could not be made";
    inputs.workspace = assembly.get();
    context.shownWorkspace = assembly.get();
    // Returns the member by reference, so a test's later change to `inputs` shows at the next
    // call.
    context.shownInputs = [this]() -> const ShootingLiveViewInputs& { return inputs; };
    const auto& files = viewerFixtures();
    commit("detail.jpg", files.detail24);
    commit("p2400.jpg", files.jpeg2400);
    commit("portrait6.jpg", files.portrait6);
    commit("photo.heic", files.heic);
  }
  void TearDown() override {
    // The window goes first, while the workspace its viewer was built over is still open.
    window.reset();
    closeWorkspace();
  }
  void commit(const std::string& name, const std::filesystem::path& file) {
    // The qualifier is needed because this two-argument overload hides the inherited one. On
    // failure the ASSERT leaves only this helper, and `ids` gets no entry.
    const std::string id = ShootingWorkspaceFixture::commit(name, name, file);
    ASSERT_FALSE(id.empty()) << name;
    ids[name] = id;
  }
  ShootingWorkspaceViewer& pipeline() { return *assembly->viewer(); }
  void build(QSize size = {1600, 1000}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    viewer = static_cast<ShootingViewerArea*>(makeShootingViewerPart(context, window.get()));
    context.shownViewer = viewer;
    viewer->setGeometry(0, 0, size.width(), size.height());
    window->show();
    settle();
  }
  void settle() {
    // Qt events and main-queue work can trigger each other, hence several rounds. The count is
    // fixed, so longer work needs runUntil().
    for (int i = 0; i < 4; ++i) {
      QApplication::processEvents();
      MainQueue::runUntilIdle();
    }
  }
  bool runUntil(const std::function<bool()>& predicate) {
    return test::runMainUntil([&] {
      QApplication::processEvents();
      return predicate();
    });
  }
  // Takes a photo ID, not a file name; comparing the token keeps the previous photo's final
  // preview from counting.
  bool previewShown(const std::string& id) {
    return pipeline().largePreviewToken() == id && pipeline().largePreviewIsFinal() &&
           pipeline().viewerPreviewTier.value() == ShootingPreviewTier::largePreviewReady &&
           pipeline().largePreview.value().has_value();
  }
  void select(const std::string& name) {
    // An uncommitted name makes at() throw instead of selecting nothing.
    topics().selection()->selectOnlyPhoto(ids.at(name), FilmstripSelectionOrigin::programmatic);
    settle();
  }
};

}  // namespace kelmora::viewer_test
