/*
 * Builds a complete workspace over real files in a temporary tree and tears it down without
 * leaving queued work behind. The constructor lays out the library, creates the stores, passes
 * them to the assembly as raw pointers, commits the photos one by one and then opens the session
 * as the store reads it back. The fixture owns all of these objects, so the order of its members
 * matters: paths come from the sandbox, and the assembly must go before the stores it points to.
 * Tests work through the model and the list of visible photo IDs.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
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
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/ControlledMemoryPressure.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora::test {

// A shooting of `count` JPEG photos committed through the real store into a library in a temporary XDG
// tree, opened in an assembled workspace with the real review flags, transfer ledger and an undo
// manager. `visible` holds the photos in filmstrip order. Main thread only.
class OpenedShootingFixture {
 public:
  explicit OpenedShootingFixture(int count = 4) {
    std::filesystem::create_directories(library);
    placeShooting(library, placed);
    tombstone = std::make_unique<ShootingDeletionTombstone>(appData);
    LiveShootingStore::Locations locations{library, std::nullopt};
    // The store and, further down, the assembly get the same tombstone object, so both see the
    // same deletions. The fixture keeps ownership.
    locations.tombstone = tombstone.get();
    store = std::make_unique<LiveShootingStore>(locations);
    index = ShootingSessionIndex::make({appData, {}, {}});
    flags = ShootingPhotoFlags::make({appData / std::string(ShootingPhotoFlags::fileName)});
    ShootingTransferLedger::Options ledgerOptions;
    ledgerOptions.file = appData / std::string(ShootingTransferLedger::fileName);
    ledger = std::make_unique<ShootingTransferLedger>(ledgerOptions);
    ShootingWorkspaceAssembly::Options options;
    // The environment holds plain pointers from here on; the members behind them must live until
    // the assembly is gone.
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

    // One image serves all photos. They differ by identity and name only: with a count of 2 these
    // are photo-0 with "IMG 0.jpg" and photo-1 with "IMG 1.jpg".
    const std::filesystem::path still = fixtures.twoTone("still.jpg");
    for (int i = 0; i < count; ++i)
      commit("photo-" + std::to_string(i), "IMG " + std::to_string(i) + ".jpg", still);
    // Read back from the store because `placed` was made before the commits and is not updated by
    // them.
    const auto shooting = store->session(placed.sessionID);
    EXPECT_TRUE(shooting);
    // An ASSERT macro cannot be used in a constructor, so the failure is recorded above and the
    // constructor leaves early, with `visible` empty.
    if (!shooting) return;
    // The locator uses only members, reached through `this`, so it does not depend on locals of
    // the constructor.
    EXPECT_TRUE(model().presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
      return store->places().originalURL(placed.sessionID, photo.committedName);
    }));
    visible = model().visiblePhotoIDs();
  }

  ~OpenedShootingFixture() {
    // The assembly goes first so that it can queue no more work. The two background queues are
    // drained next, and the main queue last, because their blocks may post to it. All this happens
    // while the stores and the sandbox still exist, as members are destroyed only after this body.
    assembly.reset();
    flush(ShootingThumbnailStore::queue());
    flush(ShootingDevelopedThumbnailCache::writeQueue());
    MainQueue::runUntilIdle();
  }

  ImageCaptureBackgroundShootingService& model() { return *assembly->model(); }
  // Looks the photo up in the current filmstrip items; an ID that is not among them gives an empty
  // path.
  std::filesystem::path fileOf(const std::string& id) {
    for (const auto& item : model().filmstripItems.value())
      if (item.id == id) return item.path;
    return {};
  }

  // Declared first because the two paths below are initialised from it, and so destroyed last,
  // after everything that uses files in it.
  XdgSandbox sandbox;
  std::filesystem::path library = sandbox.dataHome() / "Library.kelmoralibrary";
  std::filesystem::path appData = sandbox.dataHome() / "Kelmora";
  LiveShootingSession placed = makeShooting("Keys", 1'000);
  std::unique_ptr<ShootingDeletionTombstone> tombstone;
  std::unique_ptr<LiveShootingStore> store;
  std::shared_ptr<ShootingSessionIndex> index;
  std::shared_ptr<ShootingPhotoFlags> flags;
  std::unique_ptr<ShootingTransferLedger> ledger;
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
  test::ControlledMemoryPressure memoryPressure;  // never the machine's
  // Declared after the objects it points to, so it would be destroyed before them even without the
  // explicit reset.
  std::unique_ptr<ShootingWorkspaceAssembly> assembly;
  testing::ImageFixtures fixtures;
  std::vector<std::string> visible;

 private:
  void commit(const std::string& identity, const std::string& name, const std::filesystem::path& file) {
    // Each commit gets its own copy, so the shared image stays in place whatever happens to the
    // staged file. The random part keeps names apart; copy_file throws when the target already
    // exists.
    const std::filesystem::path staged = sandbox.tmpDir() / ("staged-" + UUID::random().string());
    std::filesystem::copy_file(file, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = placed.sessionID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = name;
    // The ID is derived from session, device and identity, so within this fixture the identity
    // alone has to be unique for each photo.
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    r.resourceCount = 1;
    // A refused commit is reported with its file name, but the remaining photos are still
    // committed.
    EXPECT_TRUE(store->intake().commitOriginal(r)) << name;
  }
};

}  // namespace kelmora::test
