#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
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

// A test clock for the main queue made before anything else: list it among a fixture's bases before
// ShootingWorkspaceFixture, so the workspace's timers are set against it from the start.
struct MainQueueTestClockFirst {
  MainQueueTestClock clock;
};

// Where a committed file comes from and what it is: a still of its own unless `type` says more (a Live
// Photo's two resources, each committed on its own).
struct CommitAs {
  std::string device = "phone-1";
  std::optional<ShootingMediaType> type;
  ShootingResourceRole role = ShootingResourceRole::primary;
};

// One shooting placed in a library in a temporary XDG tree, the real store over it (with its deletion
// tombstone), the session index, the review flags, the transfer ledger (which asks the flags what the user
// deleted), defaults of its own and an undo manager, all assembled into the shooting workspace. Photos
// go in through the store's real intake (`commit`), and `open` shows the shooting for review. Main
// thread only; `closeWorkspace` (also run when it goes) ends the workspace and waits for its writes.
class ShootingWorkspaceFixture {
 public:
  explicit ShootingWorkspaceFixture(const std::string& shootingName = "Keys")
      : ShootingWorkspaceFixture(makeShooting(shootingName, 1'000)) {}
  // Over a shooting the test made (participants, state) before it is placed; the memory-pressure watch
  // polls the level the test sets every `pressureInterval`.
  explicit ShootingWorkspaceFixture(LiveShootingSession shooting, std::chrono::milliseconds pressureInterval =
                                                                      std::chrono::milliseconds(2000))
      : placed(std::move(shooting)) {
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
    defaults = std::make_shared<Defaults>("app.kelmora", sandbox.configHome() / "defaults.json",
                                          Defaults::Options{std::nullopt});
    ShootingWorkspaceAssembly::Options options;
    options.environment.store = store.get();
    options.environment.defaults = defaults;
    options.environment.sessionIndex = index.get();
    options.environment.tombstone = tombstone.get();
    options.flags = flags.get();
    options.ledger = ledger.get();
    options.memoryPressure = memoryPressure.options(pressureInterval);
    assembly = std::make_unique<ShootingWorkspaceAssembly>(std::move(options));
    assembly->model()->setUndoManager(undo);
  }
  ~ShootingWorkspaceFixture() { closeWorkspace(); }
  ShootingWorkspaceFixture(const ShootingWorkspaceFixture&) = delete;
  ShootingWorkspaceFixture& operator=(const ShootingWorkspaceFixture&) = delete;

  ImageCaptureBackgroundShootingService& model() { return *assembly->model(); }
  const ShootingWorkspaceTopics& topics() { return assembly->topics(); }

  // Commits a copy of `file` as `name` from `as.device` under the receipt `identity`; the photo's ID, or
  // empty (and a failure) when the store refused it.
  std::string commit(const std::string& identity, const std::string& name, const std::filesystem::path& file,
                     const CommitAs& as = {}) {
    const std::filesystem::path staged = sandbox.tmpDir() / ("staged-" + UUID::random().string());
    std::filesystem::copy_file(file, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = placed.sessionID;
    r.sourceURL = staged;
    r.sourceDeviceID = as.device;
    r.filename = name;
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    r.mediaType = as.type;
    r.resourceRole = as.role;
    r.resourceCount = as.type == ShootingMediaType::livePhoto ? 2 : 1;
    auto outcome = store->intake().commitOriginal(r);
    EXPECT_TRUE(outcome) << name;
    return outcome ? outcome->photoID : std::string{};
  }

  // Shows the shooting as the store has it now for review; false when the store or the model refused.
  bool open() {
    const auto shooting = store->session(placed.sessionID);
    if (!shooting) return false;
    return topics().history()->presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
      return store->places().originalURL(placed.sessionID, photo.committedName);
    });
  }

  void closeWorkspace() {
    if (!assembly) return;
    assembly.reset();
    flush(ShootingThumbnailStore::queue());
    flush(ShootingDevelopedThumbnailCache::writeQueue());
    MainQueue::runUntilIdle();
  }

  XdgSandbox sandbox;
  std::filesystem::path library = sandbox.dataHome() / "Library.kelmoralibrary";
  std::filesystem::path appData = sandbox.dataHome() / "Kelmora";
  LiveShootingSession placed;
  std::unique_ptr<ShootingDeletionTombstone> tombstone;
  std::unique_ptr<LiveShootingStore> store;
  std::shared_ptr<ShootingSessionIndex> index;
  std::shared_ptr<ShootingPhotoFlags> flags;
  std::unique_ptr<ShootingTransferLedger> ledger;
  std::shared_ptr<Defaults> defaults;
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
  test::ControlledMemoryPressure memoryPressure;  // never the machine's
  std::unique_ptr<ShootingWorkspaceAssembly> assembly;
  testing::ImageFixtures fixtures;
};

// The workspace with a shooting of `count` JPEG photos ("IMG 0.jpg" …) committed and opened; `visible`
// holds them in filmstrip order.
class OpenedShootingFixture : public ShootingWorkspaceFixture {
 public:
  explicit OpenedShootingFixture(int count = 4) {
    const std::filesystem::path still = fixtures.twoTone("still.jpg");
    for (int i = 0; i < count; ++i)
      commit("photo-" + std::to_string(i), "IMG " + std::to_string(i) + ".jpg", still);
    EXPECT_TRUE(open());
    visible = model().filters().visiblePhotoIDs();
  }

  std::filesystem::path fileOf(const std::string& id) {
    for (const auto& item : model().selection().filmstripItems.value())
      if (item.id == id) return item.path;
    return {};
  }

  std::vector<std::string> visible;
};

}  // namespace kelmora::test
