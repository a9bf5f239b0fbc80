// Guards the listing of what the active library really holds: damaged, foreign and linked-in containers
// are excluded with their reason instead of being offered as transfer targets, a shooting on disk but not
// in memory is reported, taking one in never replaces the store's own copy, and a shooting file the
// listing cannot read leaves no reason in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingLibraryListing.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Shared/Overview/ShootingHistoryCatalog.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Log/LogCapture.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Reason = ActiveLibraryShootingExclusionReason;
using test::makeShooting;
using test::placeShooting;

std::vector<UUID> idsOf(const std::vector<LiveShootingSession>& sessions) {
  std::vector<UUID> ids;
  for (const auto& session : sessions) ids.push_back(session.sessionID);
  return ids;
}

std::vector<ActiveLibraryShootingExclusion> sortedByText(std::vector<ActiveLibraryShootingExclusion> list) {
  std::sort(list.begin(), list.end(),
            [](const auto& a, const auto& b) { return a.sessionID.string() < b.sessionID.string(); });
  return list;
}

struct ListingWorld {
  test::XdgSandbox sandbox;  // a removed shooting goes to the user's Trash
  test::TempDir dir;
  fs::path root = dir / "Lib.kelmoralibrary";
  LiveShootingSession loaded = makeShooting("Shoot 10", 5'000);
  LiveShootingSession external = makeShooting("external", 4'000);
  std::optional<LiveShootingStore> store;

  ListingWorld() {
    placeShooting(root, loaded);
    store.emplace(LiveShootingStore::Locations{root, std::nullopt});
    // An external shooting the store holds: it has no container in the library.
    LiveShootingSession outside = external;
    outside.storage = ShootingStorageRecord{1, ShootingStorageKind::externalFolder};
    if (!ShootingStorageEngine::writeShooting(outside, dir / "ext")) throw std::runtime_error("write");
    if (!store->places().locateExternal(external.sessionID, dir / "ext", false))
      throw std::runtime_error("locate");
  }
  fs::path shootings() const { return root / "Shootings"; }
};

TEST(ActiveLibraryListing, ClassifiesEveryContainerAndReportsShootingsNotLoaded) {
  ListingWorld world;
  // On disk after the store loaded: listed, and reported as not loaded.
  auto sameInstant = makeShooting("Shoot 2", 5'000);
  placeShooting(world.root, sameInstant);
  const UUID empty = UUID::random();
  fs::create_directories(world.shootings() / empty.string());
  const UUID folderFile = UUID::random();
  fs::create_directories(world.shootings() / folderFile.string() / "shooting.json");
  auto newer = makeShooting("newer", 1'000);
  newer.schemaVersion = LiveShootingSession::currentSchemaVersion + 1;
  placeShooting(world.root, newer);
  auto misnamed = makeShooting("misnamed", 1'000);
  const UUID misnamedFolder = UUID::random();
  placeShooting(world.root, misnamed, misnamedFolder.string());
  // A UUID-named link to a valid container of the same shooting outside the library.
  auto linked = makeShooting("linked", 1'000);
  placeShooting(world.dir / "elsewhere", linked);
  fs::create_directory_symlink(world.dir / "elsewhere" / "Shootings" / linked.sessionID.string(),
                               world.shootings() / linked.sessionID.string());
  // Neither listed nor excluded.
  fs::create_directories(world.shootings() / (".migrating-" + UUID::random().string()));
  fs::create_directories(world.shootings() / "notes");
  ASSERT_TRUE(FileSystem::writeAtomically(world.shootings() / UUID::random().string(), "{}"));

  const auto listing = world.store->listing().activeLibraryShootingListing();
  EXPECT_FALSE(listing.directoryUnavailable);
  EXPECT_EQ(idsOf(listing.sessions), (std::vector{sameInstant.sessionID, world.loaded.sessionID}))
      << "equal dates order by name, digits by value";
  EXPECT_EQ(listing.notLoadedInStore, std::vector{sameInstant.sessionID});
  std::vector<ActiveLibraryShootingExclusion> expected = {
      {empty, Reason::invalidShootingJSON},
      {folderFile, Reason::storageUnavailable},
      {newer.sessionID, Reason::invalidShootingJSON},
      {misnamedFolder, Reason::wrongSessionID},
      {linked.sessionID, Reason::otherLibrary},
      {world.external.sessionID, Reason::notBackedByActiveLibrary},
  };
  EXPECT_EQ(listing.exclusions, sortedByText(expected));

  // A newer schema at the canonical place still backs the ID, but is never taken in.
  EXPECT_TRUE(world.store->listing().isSessionBackedByActiveLibrary(newer.sessionID));
  EXPECT_FALSE(world.store->places().materializeActiveLibrarySession(newer.sessionID));
}

// The window's list after every commit: the listing's shootings, summarised from the store's records
// for the shootings it holds and from the files for the others, which are read again only when they
// change.
TEST(ActiveLibraryListing, SummariesAreTheListingsAndReadOnlyFilesOfShootingsNotHeldThatChanged) {
  ListingWorld world;
  auto second = makeShooting("Shoot 9", 4'500);
  placeShooting(world.root, second);
  world.store.emplace(LiveShootingStore::Locations{world.root, std::nullopt});
  auto onDisk = makeShooting("Shoot 2", 5'000);
  placeShooting(world.root, onDisk);
  auto misnamed = makeShooting("misnamed", 1'000);
  placeShooting(world.root, misnamed, UUID::random().string());
  auto newer = makeShooting("newer", 1'000);
  newer.schemaVersion = LiveShootingSession::currentSchemaVersion + 1;
  placeShooting(world.root, newer);
  fs::create_directories(world.shootings() / UUID::random().string());
  auto fromListing = [&] {
    return ShootingHistoryCatalog::liveSummaries(
        world.store->listing().activeLibraryShootingListing().sessions);
  };
  std::atomic<int> reads = 0;
  auto countingReads = [&] {
    return std::make_unique<test::ScopedFileFault>(
        FileFault{FileOperation::read, 0, "shooting.json", 0, -1, [&] { ++reads; }});
  };

  const auto first = world.store->listing().activeLibraryShootingSummaries();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first, fromListing());

  // A change of a held shooting, written by the store: no file is read, only it is summarised anew.
  auto changed = *world.store->session(world.loaded.sessionID);
  changed.name = "Shoot 10, renamed";
  ASSERT_TRUE(world.store->save(changed));
  world.store->flushWrites();
  {
    auto counting = countingReads();
    const auto after = world.store->listing().activeLibraryShootingSummaries();
    EXPECT_EQ(reads.load(), 0);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].name, "Shoot 10, renamed");
  }
  EXPECT_EQ(world.store->listing().activeLibraryShootingSummaries(), fromListing());

  // A shooting the store does not hold is read again when its file changed, and only then.
  onDisk.name = "Shoot 2, edited elsewhere";
  placeShooting(world.root, onDisk);
  {
    auto counting = countingReads();
    const auto after = world.store->listing().activeLibraryShootingSummaries();
    // The seam counts read calls: one file may take more than one.
    const int readsOfTheChangedFile = reads.load();
    EXPECT_GE(readsOfTheChangedFile, 1);
    EXPECT_EQ(after[0].name, "Shoot 2, edited elsewhere");
    (void)world.store->listing().activeLibraryShootingSummaries();
    EXPECT_EQ(reads.load(), readsOfTheChangedFile);
  }
  // Removed: gone from both.
  ASSERT_TRUE(world.store->contents().removeShooting(second.sessionID,
                                                     LiveShootingStore::ShootingRemoval::deleteFiles));
  fs::remove_all(world.shootings() / onDisk.sessionID.string());
  EXPECT_EQ(world.store->listing().activeLibraryShootingSummaries(), fromListing());
  EXPECT_EQ(world.store->listing().activeLibraryShootingSummaries().size(), 1u);
}

TEST(ActiveLibraryListing, LoadedShootingWithAnExcludedContainerIsListedOnceAndAMissingFolderTellsSo) {
  ListingWorld world;
  auto damaged = world.loaded;
  damaged.schemaVersion = LiveShootingSession::currentSchemaVersion + 1;
  placeShooting(world.root, damaged);
  auto listing = world.store->listing().activeLibraryShootingListing();
  EXPECT_TRUE(listing.sessions.empty());
  EXPECT_EQ(listing.exclusions, sortedByText(std::vector<ActiveLibraryShootingExclusion>{
                                    {world.loaded.sessionID, Reason::invalidShootingJSON},
                                    {world.external.sessionID, Reason::notBackedByActiveLibrary}}));

  fs::remove_all(world.shootings());
  listing = world.store->listing().activeLibraryShootingListing();
  EXPECT_TRUE(listing.directoryUnavailable);
  EXPECT_TRUE(listing.sessions.empty());
  EXPECT_TRUE(listing.notLoadedInStore.empty());
  EXPECT_EQ(listing.exclusions.size(), 2u);
  for (const auto& exclusion : listing.exclusions)
    EXPECT_EQ(exclusion.reason, Reason::notBackedByActiveLibrary);
}

// A folder whose reading fails after its first entries is not a whole list: it tells so, as one that
// cannot be read at all does.
TEST(ActiveLibraryListing, AFolderReadOnlyPartWayCountsAsUnavailable) {
  ListingWorld world;
  for (int i = 0; i < 3; ++i) placeShooting(world.root, makeShooting("more " + std::to_string(i), 2'000 + i));
  const auto whole = world.store->listing().activeLibraryShootingListing();
  ASSERT_EQ(whole.sessions.size(), 4u);
  EXPECT_FALSE(whole.directoryUnavailable);

  test::ScopedFileFault halfway({FileOperation::listDirectory, EIO, "Shootings", 2});
  const auto listing = world.store->listing().activeLibraryShootingListing();
  EXPECT_TRUE(listing.directoryUnavailable);
  EXPECT_LT(listing.sessions.size(), whole.sessions.size());
}

TEST(ActiveLibraryListing, MaterializeTakesInAShootingOnceAndNeverAnExternalOne) {
  ListingWorld world;
  auto later = makeShooting("later", 6'000);
  later.storage.reset();
  const fs::path container = placeShooting(world.root, later);

  auto taken = world.store->places().materializeActiveLibrarySession(later.sessionID);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->storage, ShootingStorageRecord::library());
  EXPECT_EQ(test::readShootingFile(container / "shooting.json")->storage, ShootingStorageRecord::library());
  ASSERT_TRUE(world.store->session(later.sessionID));

  // The store's copy wins from now on, even when it holds a change the file does not have.
  auto changed = *world.store->session(later.sessionID);
  changed.name = "in memory";
  {
    test::ScopedFileFault fault({FileOperation::rename, EIO, later.sessionID.string()});
    ASSERT_FALSE(world.store->save(changed));
  }
  EXPECT_EQ(world.store->places().materializeActiveLibrarySession(later.sessionID)->name, "in memory");
  EXPECT_EQ(test::readShootingFile(container / "shooting.json")->name, "later");

  EXPECT_FALSE(world.store->places().materializeActiveLibrarySession(world.external.sessionID));
  EXPECT_EQ(world.store->session(world.external.sessionID)->storage->kind,
            ShootingStorageKind::externalFolder);
}

TEST(TransferTargetAudit, FiltersTheSourceAndExplainsTheRest) {
  ListingWorld world;
  auto other = makeShooting("other", 9'000);
  ASSERT_TRUE(world.store->save(other));

  // A source the listing already excludes is listed twice; candidates are then every listed shooting.
  auto targets = world.store->listing().transferTargets(world.external.sessionID, std::nullopt);
  ASSERT_TRUE(targets.audit);
  EXPECT_EQ(targets.audit->targetCandidateIDs, targets.audit->overviewSessionIDs);
  EXPECT_EQ(targets.audit->filteredOut, (std::vector<ActiveLibraryShootingExclusion>{
                                            {world.external.sessionID, Reason::currentSession},
                                            {world.external.sessionID, Reason::notBackedByActiveLibrary}}));
  ASSERT_EQ(targets.choices.size(), 2u);
  EXPECT_EQ(targets.choices[0].id, other.sessionID);

  // A listed source: gone from the candidates and the choices, filtered once.
  targets = world.store->listing().transferTargets(other.sessionID, UUID::random());
  EXPECT_EQ(targets.audit->targetCandidateIDs, std::vector{world.loaded.sessionID});
  EXPECT_EQ(targets.choices.size(), 1u);
  EXPECT_EQ(targets.audit->librarySessionIDs, (std::vector{other.sessionID, world.loaded.sessionID}));

  fs::remove(world.root / "library.json");
  const auto audit = world.store->listing().transferTargetAudit(
      world.store->listing().activeLibraryShootingListing(), other.sessionID);
  const std::string externalID = world.external.sessionID.string();
  const std::string loadedID = world.loaded.sessionID.string();
  const std::string otherID = other.sessionID.string();
  const bool externalFirst = externalID < otherID;
  const std::string filtered = externalFirst
                                   ? externalID + ":notBackedByActiveLibrary," + otherID + ":currentSession"
                                   : otherID + ":currentSession," + externalID + ":notBackedByActiveLibrary";
  EXPECT_EQ(describe(audit), "TRANSFER TARGET AUDIT activeLibraryID=none currentSessionID=" + otherID +
                                 " overviewSessions=[" + otherID + "," + loadedID + "] librarySessions=[" +
                                 otherID + "," + loadedID + "] targetCandidates=[" + loadedID +
                                 "] filteredOut=[" + filtered + "] notLoadedInStore=[]");

  // Without a workspace shooting the picker offers nothing and audits nothing.
  targets = world.store->listing().transferTargets(std::nullopt, UUID::random());
  EXPECT_FALSE(targets.audit);
  EXPECT_TRUE(targets.choices.empty());
  EXPECT_EQ(describeOpen(targets.picker).size(), 1u);
  EXPECT_TRUE(describeOpen(targets.picker)[0].starts_with("TRANSFER TARGET OPEN workspaceSessionID=none "));
}

// Readers other than the store's load decode shooting files too; the reason one cannot be read must
// reach the decoding log from each of them, or a shooting missing from a list leaves no trace.
TEST(ShootingLibraryListingLog, AShootingFileTheListingCannotReadLeavesItsReasonInTheLog) {
  test::TempDir dir;
  const fs::path root = dir / "Lib.kelmoralibrary";
  LiveShootingStore store({root, std::nullopt});
  const UUID id = UUID::random();
  ASSERT_TRUE(FileSystem::createDirectories(root / "Shootings" / id.string()));
  ASSERT_TRUE(FileSystem::writeAtomically(root / "Shootings" / id.string() / "shooting.json",
                                          std::string_view(R"({"name":3})")));
  const auto logged = [](const test::LogCapture& capture) {
    const auto lines = capture.lines();
    return std::count_if(lines.begin(), lines.end(), [](const auto& line) {
      return line.category == LiveShootingSessionDecoding::kLogCategory &&
             line.text.find("shooting.json decode failed") != std::string::npos;
    });
  };
  {
    test::LogCapture capture;
    EXPECT_FALSE(ShootingLibraryListing::librarySessionOnDisk(id, root));
    EXPECT_EQ(logged(capture), 1);
  }
  {
    test::LogCapture capture;
    (void)store.listing().activeLibraryShootingListing();
    EXPECT_GE(logged(capture), 1);
  }
}

}  // namespace
}  // namespace kelmora
