// Guards against losing or splitting shootings at load (two actives, a lower-case folder, foreign or newer
// files), against a change reported as saved when it never reached the disk, and against migrations that
// rewrite an old shooting without keeping its one-time backup.

#include "Mac/Store/LiveShootingStore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using test::makeShooting;
using test::placeShooting;
using test::readShootingFile;

// Both records lie on disk as active before the store exists, so opening the store has to settle
// the conflict by itself. The shooting made with 2'000 stays current and the one made with 1'000
// comes out ended.
TEST(LiveShootingStore, LoadKeepsOnlyTheLatestActiveAndWritesTheOtherEnded) {
  test::TempDir dir;
  auto older = makeShooting("older", 1'000, LiveShootingLifecycle::active);
  auto newer = makeShooting("newer", 2'000, LiveShootingLifecycle::active);
  placeShooting(dir.path(), older);
  placeShooting(dir.path(), newer);
  LiveShootingStore store({dir.path(), std::nullopt});
  ASSERT_TRUE(store.currentActive());
  EXPECT_EQ(store.currentActive()->sessionID, newer.sessionID);
  EXPECT_EQ(store.session(older.sessionID)->state, LiveShootingLifecycle::ended);
  // Reads the file again instead of asking the store, so an end noted in memory alone would fail
  // here.
  auto onDisk = readShootingFile(dir / "Shootings" / older.sessionID.string() / "shooting.json");
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->state, LiveShootingLifecycle::ended);
  // The time has to move strictly forward: writing the ended state under the old updatedAt would
  // not pass.
  EXPECT_GT(onDisk->updatedAt, older.updatedAt);
}

TEST(LiveShootingStore, LowerCaseFolderIsRenamedSoTheShootingStaysInOneFolder) {
  test::TempDir dir;
  auto session = makeShooting("lower", 1'000);
  // The third argument sets the folder name, here in lower case, while the store's own path for
  // the shooting uses string(). Without the rename at load, the later save could create a second
  // folder beside this one.
  placeShooting(dir.path(), session, session.sessionID.lowercaseString());
  {
    // The inner scope ends this store before the folders are looked at, so the checks below see
    // what it left on disk and the store opened later is alone with the files.
    LiveShootingStore store({dir.path(), std::nullopt});
    ASSERT_TRUE(store.session(session.sessionID));
    session.name = "changed";
    ASSERT_TRUE(store.save(session));
  }
  EXPECT_FALSE(fs::exists(dir / "Shootings" / session.sessionID.lowercaseString()));
  auto onDisk = readShootingFile(dir / "Shootings" / session.sessionID.string() / "shooting.json");
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->name, "changed");
  // A fresh load must find the changed name too; it would show the old one if a stale copy of the
  // record had been picked up.
  LiveShootingStore reopened({dir.path(), std::nullopt});
  EXPECT_EQ(reopened.session(session.sessionID)->name, "changed");
}

// Three records that decode well but must be passed over, each for its own reason: a folder that
// belongs to another ID, a schema above the current one, and a folder name that marks unfinished
// work.
TEST(LiveShootingStore, ForeignNewerAndStrayContainersAreNotLoadedNorChanged) {
  test::TempDir dir;
  auto foreign = makeShooting("foreign", 1'000);
  auto newer = makeShooting("newer", 1'000);
  // One above the current version is the smallest step that counts as newer, so this also catches
  // a comparison that is off by one.
  newer.schemaVersion = LiveShootingSession::currentSchemaVersion + 1;
  // The folder name is a valid UUID, just not the sessionID inside the record, so the mismatch
  // between the two is what rules the shooting out.
  auto folder = UUID::random();
  placeShooting(dir.path(), foreign, folder.string());
  placeShooting(dir.path(), newer);
  placeShooting(dir.path(), makeShooting("staging", 1'000), ".migrating-" + UUID::random().string());
  // Both texts are taken before the store opens. Comparing text and not decoded records also
  // catches a rewrite that changes nothing but the formatting.
  const auto foreignText = test::readText(dir / "Shootings" / folder.string() / "shooting.json");
  const auto newerText = test::readText(dir / "Shootings" / newer.sessionID.string() / "shooting.json");
  LiveShootingStore store({dir.path(), std::nullopt});
  EXPECT_TRUE(store.sessions().empty());
  EXPECT_EQ(test::readText(dir / "Shootings" / folder.string() / "shooting.json"), foreignText);
  EXPECT_EQ(test::readText(dir / "Shootings" / newer.sessionID.string() / "shooting.json"), newerText);
}

TEST(LiveShootingStore, MissingOrExternalStorageRecordIsRepairedAtLoad) {
  // Two starting points for a shooting that lies in the library's own Shootings folder: no storage
  // record at all, and one that claims an external folder. Both have to end as library().
  for (auto storage : {std::optional<ShootingStorageRecord>{},
                       std::optional(ShootingStorageRecord{1, ShootingStorageKind::externalFolder})}) {
    test::TempDir dir;
    auto session = makeShooting("repair", 1'000);
    session.storage = storage;
    auto container = placeShooting(dir.path(), session);
    LiveShootingStore store({dir.path(), std::nullopt});
    EXPECT_EQ(store.session(session.sessionID)->storage, ShootingStorageRecord::library());
    // The repair must reach the file as well; otherwise it would be due again at each load.
    EXPECT_EQ(readShootingFile(container / "shooting.json")->storage, ShootingStorageRecord::library());
  }
}

TEST(LiveShootingStore, EachChangePersistsAndRaisesOldSchema) {
  test::TempDir dir;
  LiveShootingStore store({dir.path(), std::nullopt});
  auto session = makeShooting("new", 1'000);
  // Goes in as schema 3 and must be read back as 4: the save raises the version, not the caller.
  session.schemaVersion = 3;
  ASSERT_TRUE(store.save(session));
  auto onDisk = readShootingFile(dir / "Shootings" / session.sessionID.string() / "shooting.json");
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->schemaVersion, 4);
  // Compares whole records, so the copy in memory must carry the raised version and whatever else
  // the save altered, not the values the caller passed in.
  EXPECT_EQ(store.session(session.sessionID), onDisk);
  // Saving a new shooting also creates its working folders, not just shooting.json.
  for (auto name : {"Originals", "Thumbnails", "Edits", "Versions", "Trash"}) {
    EXPECT_TRUE(fs::is_directory(dir / "Shootings" / session.sessionID.string() / name)) << name;
  }
  auto listed = store.librarySessions();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.front().sessionID, session.sessionID);
}

// The listing reuses earlier decodes: it must still follow every change of the files themselves.
TEST(LiveShootingStore, TheLibraryListingFollowsEveryChangeOfTheFilesOnDisk) {
  test::TempDir dir;
  auto session = makeShooting("first", 1'000);
  const auto container = placeShooting(dir.path(), session);
  LiveShootingStore store({dir.path(), std::nullopt});
  // Gives the name of the first listed shooting, or nothing for an empty list. That is enough
  // because the library holds a single shooting throughout the test.
  const auto nameListed = [&]() -> std::optional<std::string> {
    auto listed = store.librarySessions();
    if (listed.empty()) return std::nullopt;
    return listed.front().name;
  };
  EXPECT_EQ(nameListed(), "first");
  EXPECT_EQ(nameListed(), "first");  // served from the earlier decode

  // First kind of change: one made through the store itself, which must replace the decode kept
  // from the two listings above.
  session.name = "saved";
  ASSERT_TRUE(store.save(session));
  EXPECT_EQ(nameListed(), "saved");

  // Rewritten in place by another program (same inode): size and times tell.
  auto edited = *readShootingFile(container / "shooting.json");
  // The new name is nine characters longer than "saved", so the file size differs even where two
  // quick writes get the same time stamp.
  edited.name = "edited outside";
  {
    std::ofstream out(container / "shooting.json", std::ios::binary | std::ios::trunc);
    out << *encodeJson(edited);
  }
  EXPECT_EQ(nameListed(), "edited outside");

  {
    // Text that cannot be decoded must take the shooting off the list; falling back on the last
    // good decode would show a record that is no longer on disk.
    std::ofstream out(container / "shooting.json", std::ios::binary | std::ios::trunc);
    out << "{ not a shooting";
  }
  EXPECT_EQ(nameListed(), std::nullopt);
}

TEST(LiveShootingStore, FailedWriteIsReportedKeptUnsavedAndWrittenWhenBack) {
  test::TempDir dir;
  auto session = makeShooting("before", 1'000);
  auto container = placeShooting(dir.path(), session);
  LiveShootingStore store({dir.path(), std::nullopt});
  const auto before = test::readText(container / "shooting.json");
  session.name = "after";
  {
    // While this object lives, writes to shooting.json fail as on a full disk. The end of the
    // scope is the moment the disk takes writes again.
    test::ScopedFileFault full({FileOperation::write, ENOSPC, "shooting.json"});
    auto result = store.save(session);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), PersistFailure::writeFailed);
    // A failed save must leave the earlier file whole, neither cut short nor half replaced.
    EXPECT_EQ(test::readText(container / "shooting.json"), before);
    EXPECT_EQ(store.unsaved().unsavedSessions(), std::set<UUID>{session.sessionID});
    EXPECT_EQ(store.session(session.sessionID)->name, "after");  // the change lives on in memory
    // retryUnsaved() returns the shootings that are still unsaved after the attempt. The disk is
    // still full, so the set cannot be empty yet.
    EXPECT_FALSE(store.unsaved().retryUnsaved().empty());
  }
  // The same call with the fault gone writes the kept change, so "after" reaches the file without
  // a second save().
  EXPECT_TRUE(store.unsaved().retryUnsaved().empty());
  EXPECT_EQ(readShootingFile(container / "shooting.json")->name, "after");
}

TEST(LiveShootingStore, ExternalShootingWithoutReachableFolderIsUnavailable) {
  test::TempDir dir;
  LiveShootingStore store({dir.path(), std::nullopt});
  auto session = makeShooting("external", 1'000);
  // The record asks for an external folder and the test gives the store none, so there is no place
  // to write to.
  session.storage = ShootingStorageRecord{1, ShootingStorageKind::externalFolder};
  auto result = store.save(session);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), PersistFailure::placeUnavailable);
  // The store must not fall back on the library: a folder here would leave the shooting in a place
  // its own record denies.
  EXPECT_FALSE(fs::exists(dir / "Shootings" / session.sessionID.string()));
  EXPECT_TRUE(store.unsaved().unsavedSessions().contains(session.sessionID));
}

TEST(LiveShootingStore, PreAttributeShootingIsMigratedWithItsOneTimeBackup) {
  test::TempDir dir;
  // The folder must bear the ID stored in the fixture, since a record under another shooting's
  // folder is not loaded.
  const auto id = *UUID::parse("0F3E2D1C-0B0A-4998-8776-655443322110");
  auto container = dir / "Shootings" / id.string();
  fs::create_directories(container);
  // The path is relative, so the test has to run from the directory that contains tests/.
  fs::copy_file("tests/Fixtures/Store/pre-attribute-shooting.json", container / "shooting.json");
  {
    LiveShootingStore store({dir.path(), std::nullopt});
    auto loaded = store.session(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->attributesMigrationVersion, 1);
    ASSERT_TRUE(loaded->attributes);
    EXPECT_FALSE(loaded->attributes->empty());
    EXPECT_EQ(loaded->photos.size(), 1u);
  }
  auto backup = readShootingFile(container / "shooting.json.pre-attribute-v1");
  ASSERT_TRUE(backup);
  // The backup has to show the state before the migration: no migration version yet, and the one
  // group still there.
  EXPECT_FALSE(backup->attributesMigrationVersion);
  EXPECT_EQ(backup->groups.size(), 1u);
  auto migrated = readShootingFile(container / "shooting.json");
  ASSERT_TRUE(migrated);
  EXPECT_EQ(migrated->attributesMigrationVersion, 1);
  // Taken after the first load and compared after the second. A backup made again at that point
  // would hold the migrated record, and the old state would be gone.
  const auto backupText = test::readText(container / "shooting.json.pre-attribute-v1");
  LiveShootingStore again({dir.path(), std::nullopt});  // a second load keeps the first backup
  EXPECT_EQ(test::readText(container / "shooting.json.pre-attribute-v1"), backupText);
}

TEST(LiveShootingStore, LegacyCropsAreBackedUpBeforeTheRepairWrite) {
  test::TempDir dir;
  const auto id = *UUID::parse("1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D");
  auto container = dir / "Shootings" / id.string();
  fs::create_directories(container);
  fs::copy_file("tests/Fixtures/Store/legacy-crop-shooting.json", container / "shooting.json");
  // Read before the store opens, because opening it already runs the repair and rewrites the file.
  const auto original = test::readText(container / "shooting.json");
  // Must exist before the store does: the message is logged while the store is being constructed.
  test::LogCapture capture;
  LiveShootingStore store({dir.path(), std::nullopt});
  ASSERT_TRUE(store.session(id));
  EXPECT_FALSE(store.session(id)->crops);
  // The backup equals the original text exactly, so it was not decoded and encoded again, which
  // might have lost the very crops it is there to keep.
  EXPECT_EQ(test::readText(container / "shooting.json.pre-adobe-crop-v1"), original);
  // The repair is told at the default level, where it is kept, not only while someone is debugging.
  const auto lines = capture.lines();
  const auto dropped = std::find_if(lines.begin(), lines.end(),
                                    [](const auto& line) { return line.text.starts_with("Dropped "); });
  // Stops the test if no such line was logged, as the next line would otherwise dereference the
  // end iterator.
  ASSERT_NE(dropped, lines.end());
  EXPECT_EQ(dropped->level, LogLevel::notice);
}

TEST(LiveShootingStoreOriginals, NamesFromFilesMustBeOneSafeComponent) {
  test::TempDir dir;
  auto session = makeShooting("originals", 1'000);
  auto container = placeShooting(dir.path(), session);
  LiveShootingStore store({dir.path(), std::nullopt});
  // The expected path is given although the test puts no a.jpg there, whereas originalURL() below
  // yields nothing for the same name because it wants a file that exists.
  EXPECT_EQ(store.places().expectedOriginalURL(session.sessionID, "a.jpg"),
            container / "Originals" / "a.jpg");
  EXPECT_FALSE(store.places().originalURL(session.sessionID, "a.jpg"));
  // A path that climbs out, a nested path, the parent, the folder itself and an empty name. Joined
  // to Originals, none of them would name a file directly inside it.
  for (const char* name : {"../../../etc/passwd", "a/b.jpg", "..", ".", ""}) {
    EXPECT_FALSE(store.places().expectedOriginalURL(session.sessionID, name)) << name;
  }
  EXPECT_FALSE(store.places().expectedOriginalURL(UUID::random(), "a.jpg"));
}

}  // namespace
}  // namespace kelmora
