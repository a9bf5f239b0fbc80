#pragma once

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Mac/Viewer/Views/ViewerTestFixtures.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewContext.hpp"
#include "tests/Support/Dispatch/ControlledMemoryPressure.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora::viewer_test {

// A library in a temporary XDG tree with the real store, one shooting committed from the viewer
// fixtures, the assembled workspace over it and the viewer in a plain window.
class ViewerAreaHarness : public ::testing::Test {
 protected:
  test::XdgSandbox sandbox;
  std::filesystem::path library = sandbox.dataHome() / "Library.kelmoralibrary";
  std::filesystem::path appData = sandbox.dataHome() / "Kelmora";
  LiveShootingSession placed = test::makeShooting("Portraits", 1'000);
  std::unique_ptr<ShootingDeletionTombstone> tombstone;
  std::unique_ptr<LiveShootingStore> store;
  std::shared_ptr<ShootingSessionIndex> index;
  std::shared_ptr<ShootingPhotoFlags> flags;
  std::unique_ptr<ShootingTransferLedger> ledger;
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
  std::shared_ptr<Defaults> defaults;
  test::ControlledMemoryPressure memoryPressure;  // never the machine's
  std::unique_ptr<ShootingWorkspaceAssembly> assembly;
  ShootingLiveViewInputs inputs;
  kelmora::test::StandInLiveViewContext context;
  std::unique_ptr<QWidget> window;
  ShootingViewerArea* viewer = nullptr;
  std::map<std::string, std::string> ids;  // file name -> photo ID

  void SetUp() override {
    if (!viewerFixtures().ok()) GTEST_SKIP() << "needs vips, exiftool and heif-enc";
    std::filesystem::create_directories(library);
    test::placeShooting(library, placed);
    tombstone = std::make_unique<ShootingDeletionTombstone>(appData);
    LiveShootingStore::Locations locations{library, std::nullopt};
    locations.tombstone = tombstone.get();
    store = std::make_unique<LiveShootingStore>(locations);
    index = ShootingSessionIndex::make({appData, {}, {}});
    flags = ShootingPhotoFlags::make({appData / std::string(ShootingPhotoFlags::fileName)});
    ShootingTransferLedger::Options ledgerOptions;
    ledgerOptions.file = appData / std::string(ShootingTransferLedger::fileName);
    ledger = std::make_unique<ShootingTransferLedger>(ledgerOptions);
    defaults = std::make_shared<Defaults>("app.kelmora", sandbox.configHome() / "defaults.json",
                                          Defaults::Options{std::nullopt});
    ShootingWorkspaceAssembly::Options options;
    options.environment.store = store.get();
    options.environment.defaults = defaults;
    options.environment.sessionIndex = index.get();
    options.environment.tombstone = tombstone.get();
    options.flags = flags.get();
    options.ledger = ledger.get();
    options.memoryPressure = memoryPressure.options();
    assembly = std::make_unique<ShootingWorkspaceAssembly>(std::move(options));
    assembly->model()->setUndoManager(undo);
    inputs.workspace = assembly.get();
    context.shownWorkspace = assembly.get();
    context.shownInputs = [this]() -> const ShootingLiveViewInputs& { return inputs; };
    const auto& files = viewerFixtures();
    commit("detail.jpg", files.detail24);
    commit("p2400.jpg", files.jpeg2400);
    commit("portrait6.jpg", files.portrait6);
    commit("photo.heic", files.heic);
  }
  void TearDown() override {
    window.reset();
    assembly.reset();
    test::flush(ShootingThumbnailStore::queue());
    test::flush(ShootingDevelopedThumbnailCache::writeQueue());
    MainQueue::runUntilIdle();
  }
  void commit(const std::string& name, const std::filesystem::path& file) {
    const auto staged = sandbox.tmpDir() / ("staged-" + UUID::random().string());
    std::filesystem::copy_file(file, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = placed.sessionID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = name;
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, name);
    r.receiptIdentity = name;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    r.resourceCount = 1;
    auto outcome = store->intake().commitOriginal(r);
    ASSERT_TRUE(outcome) << name;
    ids[name] = outcome->photoID;
  }
  ImageCaptureBackgroundShootingService& model() { return *assembly->model(); }
  ShootingWorkspaceViewer& pipeline() { return *assembly->viewer(); }
  bool open() {
    const auto shooting = store->session(placed.sessionID);
    if (!shooting) return false;
    return model().presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
      return store->places().originalURL(placed.sessionID, photo.committedName);
    });
  }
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
  bool previewShown(const std::string& id) {
    return pipeline().largePreviewToken() == id && pipeline().largePreviewIsFinal() &&
           pipeline().viewerPreviewTier.value() == ShootingPreviewTier::largePreviewReady &&
           pipeline().largePreview.value().has_value();
  }
  void select(const std::string& name) {
    model().selectOnlyPhoto(ids.at(name), FilmstripSelectionOrigin::programmatic);
    settle();
  }
};

}  // namespace kelmora::viewer_test
