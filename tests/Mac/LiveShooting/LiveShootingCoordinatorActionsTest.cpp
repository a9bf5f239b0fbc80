// Guards against the interface missing the end of an import or transfer (no refresh, or a refresh after
// the caller already read the report), a refresh for a transfer that copied nothing, and a call into a
// coordinator that is gone.

#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"

#include <gtest/gtest.h>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinatorPeer.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

// Records each change notice; no device is connected and no library named.
class ChangeLog final : public LiveShootingCoordinatorPeer {
 public:
  // Notices go into a list the test owns and also writes its completion entries to, so one
  // comparison shows which came first.
  explicit ChangeLog(std::vector<std::string>& events) : events_(events) {}
  bool isDeviceConnected(const std::string&) const override { return false; }
  LiveShootingLibraryWireContext libraryContext() const override { return {}; }
  void liveShootingChanged() override { events_.push_back("changed"); }
  void activeAttributesChanged() override {}

 private:
  std::vector<std::string>& events_;
};

// Two shootings lie in the directory before the store is built on it, and the coordinator is
// attached with a peer alone. No phone pushes are wired, so the event list holds just interface
// notices and the tests' own completion entries.
class LiveShootingCoordinatorActions : public ::testing::Test {
 protected:
  void SetUp() override {
    auto source = test::makeShooting("Source", 1'000);
    sourceID = source.sessionID;
    test::placeShooting(dir.path(), source);
    auto target = test::makeShooting("Target", 2'000);
    targetID = target.sessionID;
    test::placeShooting(dir.path(), target);
    store = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{dir.path(), std::nullopt});
    coordinator = std::make_unique<LiveShootingCoordinator>(*store);
    coordinator->attach({.peer = peer});
  }
  // Runs before the fixture's members are destroyed, so thumbnail work still queued is finished
  // while the temporary directory exists.
  void TearDown() override { test::flush(ShootingThumbnailStore::queue()); }

  // Puts one photo into the source through the store's intake, not through the coordinator, and
  // returns its ID for a transfer to name.
  std::string photoInSource() {
    const fs::path staged = dir / "staged.jpg";
    // The intake is handed a copy, so the fixture's own image is not the file being committed.
    fs::copy_file(fixtures.twoTone("a.jpg"), staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = sourceID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone";
    r.filename = "IMG_1.JPG";
    // The ID is derived from shooting, device and identity; "IMG_1" here has to match the receipt
    // identity set below.
    r.photoID = LiveShootingPhotoIdentity::photoID(sourceID, "phone", "IMG_1");
    r.receiptIdentity = "IMG_1";
    // The source is not live, so the commit has to allow a dormant shooting.
    r.allowDormant = true;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do.
    EXPECT_TRUE(store->intake().commitOriginal(r));
    return r.photoID;
  }

  test::TempDir dir;
  testing::ImageFixtures fixtures;
  UUID sourceID, targetID;
  std::unique_ptr<LiveShootingStore> store;
  std::unique_ptr<LiveShootingCoordinator> coordinator;
  std::vector<std::string> events;
  // Declared after events, because members are initialised in declaration order and the log binds
  // a reference to that vector.
  std::shared_ptr<ChangeLog> peer = std::make_shared<ChangeLog>(events);
};

TEST_F(LiveShootingCoordinatorActions, AFinishedImportRefreshesTheInterfaceBeforeTheCallerSeesTheReport) {
  bool done = false;
  coordinator->startImageImport(targetID, {fixtures.twoTone("a.jpg")}, std::nullopt, {}, {},
                                [&](const ShootingFileImportReport& report) {
                                  // The count goes into the entry, so order and report are checked
                                  // together.
                                  events.push_back("completion:" + std::to_string(report.imported.size()));
                                  done = true;
                                });
  ASSERT_TRUE(test::runMainUntil([&] { return done; }));
  EXPECT_EQ(events, (std::vector<std::string>{"changed", "completion:1"}));

  // Gone before its import ends: the caller still gets the report, nothing calls into the coordinator.
  done = false;
  events.clear();
  coordinator->startImageImport(targetID, {fixtures.twoTone("b.jpg")}, std::nullopt, {}, {},
                                [&](const ShootingFileImportReport&) {
                                  events.push_back("completion");
                                  done = true;
                                });
  // Destroyed right after the start, before the main loop runs again. The completion captures just
  // locals and fixture members that outlive the coordinator.
  coordinator.reset();
  ASSERT_TRUE(test::runMainUntil([&] { return done; }));
  EXPECT_EQ(events, std::vector<std::string>{"completion"});
}

TEST_F(LiveShootingCoordinatorActions, ATransferRefreshesTheInterfaceOnlyWhenSomethingWasTransferred) {
  const std::string photoID = photoInSource();
  // Drops whatever the preparation may have logged, so the comparison below sees the transfer
  // alone.
  events.clear();
  auto transfer = [&] {
    bool done = false;
    coordinator->startShootingTransfer(
        sourceID, targetID, {photoID}, {}, [&](const LibraryShootTransferReport& report) {
          events.push_back("completion:" + std::to_string(report.transferred.size()));
          done = true;
        });
    EXPECT_TRUE(test::runMainUntil([&] { return done; }));
  };
  transfer();
  EXPECT_EQ(events, (std::vector<std::string>{"changed", "completion:1"}));
  events.clear();
  transfer();  // the photo is there already: skipped
  // Nothing was transferred, so "changed" is absent, yet the caller still gets its completion.
  EXPECT_EQ(events, std::vector<std::string>{"completion:0"});
}

}  // namespace
}  // namespace kelmora
