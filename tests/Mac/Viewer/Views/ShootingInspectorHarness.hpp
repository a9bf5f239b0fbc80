#pragma once

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingInspector.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewContext.hpp"
#include "tests/Support/Dispatch/ControlledMemoryPressure.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora::test {

// A library in a temporary XDG tree with the real store, one shooting committed from files made by
// vips and exiftool, the assembled workspace over it, and the inspector in a plain window.
class ShootingInspectorHarness : public ::testing::Test {
 protected:
  XdgSandbox sandbox;
  MainQueueTestClock clock;
  std::filesystem::path library = sandbox.dataHome() / "Library.kelmoralibrary";
  std::filesystem::path appData = sandbox.dataHome() / "Kelmora";
  LiveShootingSession placed = makeShooting("Portraits", 1'000);
  std::unique_ptr<ShootingDeletionTombstone> tombstone;
  std::unique_ptr<LiveShootingStore> store;
  std::shared_ptr<ShootingSessionIndex> index;
  std::shared_ptr<ShootingPhotoFlags> flags;
  std::unique_ptr<ShootingTransferLedger> ledger;
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
  test::ControlledMemoryPressure memoryPressure;  // never the machine's
  std::unique_ptr<ShootingWorkspaceAssembly> assembly;
  testing::ImageFixtures fixtures;
  ShootingLiveViewInputs inputs;
  kelmora::test::StandInLiveViewContext context;
  std::unique_ptr<QWidget> window;
  ShootingInspector* inspector = nullptr;
  std::map<std::string, std::string> ids;  // file name -> photo ID

  void SetUp() override {
    std::filesystem::create_directories(library);
    placeShooting(library, placed);
    tombstone = std::make_unique<ShootingDeletionTombstone>(appData);
    LiveShootingStore::Locations locations{library, std::nullopt};
    locations.tombstone = tombstone.get();
    store = std::make_unique<LiveShootingStore>(locations);
    index = ShootingSessionIndex::make({appData, {}, {}});
    flags = ShootingPhotoFlags::make({appData / std::string(ShootingPhotoFlags::fileName)});
    ShootingTransferLedger::Options ledgerOptions;
    ledgerOptions.file = appData / std::string(ShootingTransferLedger::fileName);
    ledger = std::make_unique<ShootingTransferLedger>(ledgerOptions);
    ShootingWorkspaceAssembly::Options options;
    options.environment.store = store.get();
    options.environment.defaults = std::make_shared<Defaults>(
        "app.kelmora", sandbox.configHome() / "defaults.json", Defaults::Options{std::nullopt});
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
  }

  void TearDown() override {
    window.reset();
    assembly.reset();
    flush(ShootingThumbnailStore::queue());
    flush(ShootingDevelopedThumbnailCache::writeQueue());
    MainQueue::runUntilIdle();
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
    EXPECT_TRUE(outcome) << name;
    if (outcome) ids[name] = outcome->photoID;
    return outcome ? outcome->photoID : std::string{};
  }

  ImageCaptureBackgroundShootingService& model() { return *assembly->model(); }

  bool open() {
    const auto shooting = store->session(placed.sessionID);
    if (!shooting) return false;
    return model().presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
      return store->places().originalURL(placed.sessionID, photo.committedName);
    });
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
    model().selectOnlyPhoto(ids.at(name), FilmstripSelectionOrigin::programmatic);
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
