#pragma once

#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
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
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Mac/Workspace/Views/StandInLiveViewContext.hpp"
#include "tests/Support/Dispatch/ControlledMemoryPressure.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/Paths/BuildTree.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora::test {

// A library in a temporary XDG tree with the real store, review-flag store and transfer ledger, one
// shooting of four JPEGs committed through the store and opened for review in the assembled workspace,
// and the view context a part gets, over a host value the test fills.
class ShootingActionViewsTest : public ::testing::Test {
 protected:
  XdgSandbox sandbox;
  MainQueueTestClock clock;
  std::filesystem::path library = sandbox.dataHome() / "Library.kelmoralibrary";
  std::filesystem::path appData = sandbox.dataHome() / "Kelmora";
  LiveShootingSession placed = makeShooting("Wedding", 1'000);
  std::unique_ptr<ShootingDeletionTombstone> tombstone;
  std::unique_ptr<LiveShootingStore> store;
  std::shared_ptr<ShootingSessionIndex> index;
  std::shared_ptr<ShootingPhotoFlags> flags;
  std::unique_ptr<ShootingTransferLedger> ledger;
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
  test::ControlledMemoryPressure memoryPressure;  // never the machine's
  std::unique_ptr<ShootingWorkspaceAssembly> assembly;
  testing::ImageFixtures fixtures;
  std::vector<std::string> ids;  // the committed photos, in filmstrip order
  ShootingLiveViewInputs inputs;
  kelmora::test::StandInLiveViewContext context;
  std::unique_ptr<QWidget> window;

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
    ledgerOptions.isUserDeleted = [f = flags.get()](const std::string& id) { return f->isUserDeleted(id); };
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
    for (int i = 1; i <= 4; ++i) {
      const std::string name = "photo-" + std::to_string(i) + ".jpg";
      ids.push_back(commit("id-" + std::to_string(i), name, fixtures.twoTone(name)));
    }
    const auto shooting = store->session(placed.sessionID);
    ASSERT_TRUE(shooting);
    ASSERT_TRUE(model().presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
      return store->places().originalURL(placed.sessionID, photo.committedName);
    }));
    inputs.workspace = assembly.get();
    inputs.sessionIndex = index.get();
    context.shownWorkspace = assembly.get();
    context.shownInputs = [this]() -> const ShootingLiveViewInputs& { return inputs; };
    window = std::make_unique<QWidget>();
    window->resize(640, 360);
  }

  void TearDown() override {
    window.reset();
    assembly.reset();
    flush(ShootingThumbnailStore::queue());
    flush(ShootingDevelopedThumbnailCache::writeQueue());
    MainQueue::runUntilIdle();
  }

  std::string commit(const std::string& identity, const std::string& name,
                     const std::filesystem::path& file) {
    const std::filesystem::path staged = sandbox.tmpDir() / ("staged-" + UUID::random().string());
    std::filesystem::copy_file(file, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = placed.sessionID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = name;
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    r.resourceCount = 1;
    auto outcome = store->intake().commitOriginal(r);
    EXPECT_TRUE(outcome) << name;
    return outcome ? outcome->photoID : std::string{};
  }

  ImageCaptureBackgroundShootingService& model() { return *assembly->model(); }

  const ShootingFilmstripItem& item(const std::string& id) {
    for (const auto& entry : model().filmstripItems.value()) {
      if (entry.id == id) return entry;
    }
    throw std::runtime_error("no item " + id);
  }

  void select(const std::set<std::string>& chosen) {
    model().selectOnlyPhoto(*chosen.begin(), FilmstripSelectionOrigin::programmatic);
    model().selectedPhotoIDs = chosen;
  }

  // The shown dialog of type T over the window, if any (closed ones may linger until deleted).
  template <class T>
  T* shown() const {
    for (T* candidate : window->findChildren<T*>()) {
      if (candidate->isVisible()) return candidate;
    }
    return nullptr;
  }

  // Saves `widget` as build/artifacts/screenshots/<name>.png.
  static void screenshot(QWidget& widget, const std::string& name) {
    const auto folder = buildDirectory() / "artifacts" / "screenshots";
    std::filesystem::create_directories(folder);
    const QPixmap shot = widget.grab();
    ASSERT_FALSE(shot.isNull());
    const auto path = folder / (name + ".png");
    ASSERT_TRUE(shot.save(QString::fromStdString(path.string()), "PNG")) << path;
  }
};

}  // namespace kelmora::test
