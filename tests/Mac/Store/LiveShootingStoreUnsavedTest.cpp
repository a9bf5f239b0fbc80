// Guards against a change that failed to reach the disk and is then lost: never written again (by the
// next change, the timer or a volume coming back), never shown to the user, or dropped with its
// library when another library is opened; also a change the store itself makes to a record as it loads
// it, whose write does not go through the record writer.
#include <gtest/gtest.h>

#include <cerrno>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Shared/VersionEngine/ShootingFavoriteMigration.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A first retry far beyond any test, so only what the test does writes again.
constexpr std::chrono::milliseconds kNoTimer = std::chrono::hours(1);

struct UnsavedTest : ::testing::Test {
  test::TempDir dir;
  std::optional<LiveShootingStore> store;

  void open(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    store.emplace(LiveShootingStore::Locations{
        .root = dir / "Lib", .unsavedRetryFirstDelay = first, .unsavedRetryLongestDelay = longest});
  }
  LiveShootingSession add(std::string name) {
    auto shooting = test::makeShooting(std::move(name), 1'000);
    EXPECT_TRUE(store->save(shooting));
    return shooting;
  }
  fs::path folder(const LiveShootingSession& shooting) const {
    return dir / "Lib" / "Shootings" / shooting.sessionID.string();
  }
  std::string nameOnDisk(const LiveShootingSession& shooting) const {
    auto stored = test::readShootingFile(folder(shooting) / "shooting.json");
    return stored ? stored->name : "";
  }
  PersistResult rename(LiveShootingSession& shooting, std::string name) {
    shooting = *store->session(shooting.sessionID);
    shooting.name = std::move(name);
    return store->save(shooting);
  }
  const std::vector<UnsavedShooting>& published() const {
    return *store->unsaved().unsavedShootings()->shootings;
  }
  bool publishedBecomes(const std::vector<UnsavedShooting>& expected) const {
    return test::runMainUntil([&] { return published() == expected; });
  }
};

TEST_F(UnsavedTest, AFailedChangeIsShownByNameAndWrittenWithTheNextChangeThatReachesTheDisk) {
  open(kNoTimer, kNoTimer);
  auto alpha = add("Alpha");
  auto beta = add("Beta");
  {
    test::ScopedFileFault full({FileOperation::write, ENOSPC, folder(alpha).string()});
    ASSERT_FALSE(rename(alpha, "Alpha 2"));
    EXPECT_TRUE(publishedBecomes({{alpha.sessionID, "Alpha 2", PersistFailure::writeFailed}}));
    // Another shooting's change goes through, but this one still cannot be written.
    ASSERT_TRUE(rename(beta, "Beta 2"));
    EXPECT_EQ(store->unsaved().unsavedSessions(), std::set<UUID>{alpha.sessionID});
    EXPECT_EQ(nameOnDisk(alpha), "Alpha");
  }
  ASSERT_TRUE(rename(beta, "Beta 3"));
  EXPECT_TRUE(store->unsaved().unsavedSessions().empty());
  EXPECT_EQ(nameOnDisk(alpha), "Alpha 2");
  EXPECT_TRUE(publishedBecomes({}));
}

TEST_F(UnsavedTest, TheTimerWritesAgainWithoutAnyChangeUntilTheDiskTakesIt) {
  open(1ms, 4ms);
  auto alpha = add("Alpha");
  // The change and the first retries fail; a later retry, with its longer wait, gets through.
  test::ScopedFileFault flaky({FileOperation::write, EIO, folder(alpha).string(), 0, 4});
  ASSERT_FALSE(rename(alpha, "Alpha 2"));
  EXPECT_TRUE(
      test::runMainUntil([&] { return published().empty() && store->unsaved().unsavedSessions().empty(); }));
  EXPECT_EQ(nameOnDisk(alpha), "Alpha 2");
}

TEST_F(UnsavedTest, AVolumeComingBackWritesAtOnce) {
  open(kNoTimer, kNoTimer);
  auto alpha = add("Alpha");
  {
    test::ScopedFileFault away({FileOperation::write, EIO, folder(alpha).string()});
    ASSERT_FALSE(rename(alpha, "Alpha 2"));
    ASSERT_TRUE(publishedBecomes({{alpha.sessionID, "Alpha 2", PersistFailure::writeFailed}}));
  }
  EXPECT_EQ(store->unsaved().unsavedSessions(), std::set<UUID>{alpha.sessionID});
  store->unsaved().volumesDidChange();
  EXPECT_TRUE(publishedBecomes({}));
  EXPECT_EQ(nameOnDisk(alpha), "Alpha 2");
}

TEST_F(UnsavedTest, AnotherLibraryOpensOnlyOnceEveryChangeIsWritten) {
  open(kNoTimer, kNoTimer);
  ASSERT_TRUE(LibraryManifestStorage::ensure(dir / "Other"));
  auto alpha = add("Alpha");
  {
    test::ScopedFileFault full({FileOperation::write, ENOSPC, folder(alpha).string()});
    ASSERT_FALSE(rename(alpha, "Alpha 2"));
    EXPECT_EQ(store->contents().switchLibrary(dir / "Other").error(), StoreError::unsavedChanges);
    EXPECT_EQ(store->root(), dir / "Lib");
    EXPECT_EQ(store->session(alpha.sessionID)->name, "Alpha 2");
  }
  // The switch writes first: nothing was needed but the disk taking the change.
  ASSERT_TRUE(store->contents().switchLibrary(dir / "Other"));
  EXPECT_EQ(store->root(), dir / "Other");
  EXPECT_EQ(nameOnDisk(alpha), "Alpha 2");
  EXPECT_TRUE(publishedBecomes({}));
}

TEST_F(UnsavedTest, AnExternalShootingWhoseFolderIsAwayIsShownUntilItIsRemoved) {
  open(kNoTimer, kNoTimer);
  auto external = test::makeShooting("Away", 1'000);
  external.storage = ShootingStorageRecord{1, ShootingStorageKind::externalFolder};
  ASSERT_FALSE(store->save(external));
  EXPECT_TRUE(publishedBecomes({{external.sessionID, "Away", PersistFailure::placeUnavailable}}));
  ASSERT_TRUE(
      store->contents().removeShooting(external.sessionID, LiveShootingStore::ShootingRemoval::keepFiles));
  EXPECT_TRUE(store->unsaved().unsavedSessions().empty());
  EXPECT_TRUE(publishedBecomes({}));
}

// A record on disk that the load changes and writes back at once: the storage stamp of a record that
// has none, and the repair of a capture value that names no attribute. Only those two migrations are due.
struct LoadChange {
  const char* what;
  void (*prepare)(LiveShootingSession&);
  bool (*changed)(const LiveShootingSession&);
};
const LoadChange kLoadChanges[] = {
    {"storage stamp", [](LiveShootingSession& s) { s.storage.reset(); },
     [](const LiveShootingSession& s) { return s.storage == ShootingStorageRecord::library(); }},
    {"capture value repair",
     [](LiveShootingSession& s) {
       s.activeCaptureAttributes = {{{"ghost", UUID::random()}}};
     },
     [](const LiveShootingSession& s) { return !s.activeCaptureAttributes.has_value(); }},
};

LiveShootingSession recordTheLoadChanges(const LoadChange& change) {
  auto shooting = test::makeShooting("Loaded", 1'000);
  shooting.photoVersionsMigrationVersion = ShootingPhotoVersionEngine::currentMigrationVersion;
  shooting.favoritesMigrationVersion = ShootingFavoriteMigration::currentVersion;
  change.prepare(shooting);
  return shooting;
}

TEST_F(UnsavedTest, ALoadChangeThatCannotBeWrittenIsKeptAndShownUnsaved) {
  for (const LoadChange& change : kLoadChanges) {
    SCOPED_TRACE(change.what);
    store.reset();
    const auto shooting = recordTheLoadChanges(change);
    test::placeShooting(dir / "Lib", shooting);
    {
      test::ScopedFileFault full({FileOperation::write, ENOSPC, folder(shooting).string()});
      open(kNoTimer, kNoTimer);
      EXPECT_TRUE(change.changed(*store->session(shooting.sessionID)));
      EXPECT_EQ(store->unsaved().unsavedSessions(), std::set<UUID>{shooting.sessionID});
      EXPECT_TRUE(publishedBecomes({{shooting.sessionID, "Loaded", PersistFailure::writeFailed}}));
    }
    EXPECT_TRUE(store->unsaved().retryUnsaved().empty());
    EXPECT_TRUE(change.changed(*test::readShootingFile(folder(shooting) / "shooting.json")));
    EXPECT_TRUE(publishedBecomes({}));
    fs::remove_all(folder(shooting));
  }
}

// The same changes on a library shooting the store loads later, when it is asked for.
TEST_F(UnsavedTest, ALoadChangeOfAShootingLoadedOnDemandThatCannotBeWrittenIsShownUnsaved) {
  open(kNoTimer, kNoTimer);
  const auto shooting = recordTheLoadChanges(kLoadChanges[0]);
  test::placeShooting(dir / "Lib", shooting);
  {
    test::ScopedFileFault full({FileOperation::write, ENOSPC, folder(shooting).string()});
    const auto loaded = store->places().materializeActiveLibrarySession(shooting.sessionID);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(kLoadChanges[0].changed(*loaded));
    EXPECT_EQ(store->unsaved().unsavedSessions(), std::set<UUID>{shooting.sessionID});
  }
  EXPECT_TRUE(store->unsaved().retryUnsaved().empty());
  EXPECT_TRUE(kLoadChanges[0].changed(*test::readShootingFile(folder(shooting) / "shooting.json")));
}

}  // namespace
}  // namespace kelmora
