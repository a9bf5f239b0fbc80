// Guards against losing the access entries of external shootings: an unreadable access.json overwritten
// before anyone saw it, one bad entry discarding the whole file, an older table written over a newer
// one, external shootings that vanish or get rewritten by an older program, a file that carries the
// active library's entries twice, and an open library left unnamed because its manifest is of another
// format; and against the streamed writer's file differing by a byte from the JSON layer's encoding of
// the same tables.

#include "Mac/Store/ShootingAccessCache.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Store/ShootingTextBuffers.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ShootingAccessEntry entryFor(const LiveShootingSession& session, ShootingStorageKind kind) {
  ShootingAccessEntry entry;
  entry.sessionID = session.sessionID;
  entry.kind = kind;
  entry.name = session.name;
  entry.createdAt = session.createdAt;
  entry.updatedAt = session.updatedAt;
  entry.state = session.state;
  auto text = ShootingStorageEngine::encode(session);
  entry.snapshot = std::vector<std::uint8_t>(text->begin(), text->end());
  return entry;
}

std::vector<fs::path> keptAside(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().starts_with("access.json.unreadable-")) found.push_back(e.path());
  }
  return found;
}

TEST(ShootingAccessCache, RoundTripsSortedWithoutAbsentKeysAndParksUnderTheLibrary) {
  auto session = test::makeShooting("ext", 1'000);
  ShootingAccessTables tables;
  auto entry = entryFor(session, ShootingStorageKind::externalFolder);
  entry.snapshot.reset();
  tables.entries[session.sessionID] = entry;
  const auto library = UUID::random();
  auto text = ShootingAccessCache::encode(tables, library);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("bookmark"), std::string::npos);
  EXPECT_EQ(text->find("snapshot"), std::string::npos);
  EXPECT_LT(text->find("\"entries\""), text->find("\"formatVersion\""));
  auto decoded = ShootingAccessCache::decode(*text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->droppedEntries, 0);
  EXPECT_EQ(decoded->libraryID, library);
  EXPECT_EQ(decoded->tables.entries, tables.entries);
  EXPECT_EQ(decoded->tables.parked.at(library), tables.entries);
}

TEST(ShootingAccessCache, TheActiveLibrarysTableIsWrittenOnceAndReadBackUnderItsID) {
  const auto active = UUID::random();
  const auto other = UUID::random();
  auto mine = entryFor(test::makeShooting("mine", 1'000), ShootingStorageKind::kelmoraLibrary);
  auto theirs = entryFor(test::makeShooting("theirs", 2'000), ShootingStorageKind::externalFolder);
  ShootingAccessTables tables;
  tables.entries[mine.sessionID] = mine;
  tables.parked[active] = tables.entries;
  tables.parked[other][theirs.sessionID] = theirs;
  const auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };

  auto text = ShootingAccessCache::encode(tables, active);
  ASSERT_TRUE(text);
  EXPECT_EQ(count(*text, mine.snapshot.base64()), 1u) << "a second copy would double the file";
  // A reader that loads the file as its format asks (parked tables by library, then the file's entries
  // as the table of its libraryID) ends with the same tables as the file that lists them twice.
  {
    const auto file = nlohmann::json::parse(*text);
    std::map<std::string, std::map<std::string, nlohmann::json>> loaded;
    for (const auto& [library, list] : file.at("parked").items())
      for (const auto& entry : list) loaded[library][entry.at("sessionID").get<std::string>()] = entry;
    std::map<std::string, nlohmann::json> own;
    for (const auto& entry : file.at("entries")) own[entry.at("sessionID").get<std::string>()] = entry;
    loaded[file.at("libraryID").get<std::string>()] = own;
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.at(active.string()).size(), 1u);
    EXPECT_TRUE(loaded.at(active.string()).contains(mine.sessionID.string()));
    EXPECT_TRUE(loaded.at(other.string()).contains(theirs.sessionID.string()));
  }
  auto decoded = ShootingAccessCache::decode(*text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->droppedEntries, 0);
  EXPECT_EQ(decoded->tables, tables);

  // Without a libraryID nothing stands for the parked table: it is written as it is.
  text = ShootingAccessCache::encode(tables, std::nullopt);
  ASSERT_TRUE(text);
  EXPECT_EQ(count(*text, mine.snapshot.base64()), 2u);
  decoded = ShootingAccessCache::decode(*text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->tables, tables);
}

TEST(ShootingAccessCache, UnreadableFileIsKeptAsideAndGoodEntriesSurviveABadOne) {
  struct Case {
    std::string content;
    bool loads;
  };
  auto good = entryFor(test::makeShooting("good", 1'000), ShootingStorageKind::externalFolder);
  nlohmann::json goodJson = good;
  const Case cases[] = {
      {"{torn", false},
      {"[]", false},
      {R"({"formatVersion":1,"entries":[)" + goodJson.dump() +
           R"(,{"sessionID":"nope"}],"parked":{"bad-key":[]}})",
       true},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    ASSERT_TRUE(FileSystem::writeAtomically(dir / "access.json", std::string_view(c.content)));
    ShootingAccessCache cache(dir.path(), 0ms);
    auto loaded = cache.load();
    EXPECT_EQ(loaded.has_value(), c.loads) << c.content;
    if (loaded) {
      EXPECT_EQ(loaded->tables.entries.size(), 1u);
      EXPECT_EQ(loaded->droppedEntries, 2);
    }
    auto aside = keptAside(dir.path());
    ASSERT_EQ(aside.size(), 1u) << c.content;
    EXPECT_EQ(test::readText(aside.front()), c.content);
    cache.save({}, std::nullopt);
    EXPECT_TRUE(ShootingAccessCache::decode(test::readText(dir / "access.json")));
    EXPECT_EQ(test::readText(aside.front()), c.content);
  }
}

// A snapshot is kept as the file's Base64 text and decoded only when asked: it must still refuse what
// the decode refused, give the same bytes, compare by content with a snapshot made from bytes, and go
// back into the next file as the same Base64 text.
TEST(ShootingAccessCache, ASnapshotReadAsBase64IsCheckedComparesByContentAndIsWrittenBackAsRead) {
  auto session = test::makeShooting("snap", 1'000);
  auto entry = entryFor(session, ShootingStorageKind::externalFolder);
  // Three bytes that make "////", which the shooting-file encoder would escape.
  const std::string bytes = "\xff\xff\xff" + std::string(entry.snapshot.text());
  entry.snapshot = ShootingAccessSnapshot(bytes);
  const std::string base64 = entry.snapshot.base64();
  ASSERT_TRUE(base64.starts_with("////"));
  const auto fileWith = [&](const std::string& snapshotMember) {
    nlohmann::json item = entry;
    item.erase("snapshot");
    std::string text = item.dump();
    text.insert(text.size() - 1, snapshotMember);
    return R"({"entries":[)" + text + R"(],"formatVersion":1,"parked":{}})";
  };
  // The shooting-file encoder writes "/" as "\/"; access.json's own writer leaves it as it is.
  std::string escaped;
  for (const char c : base64) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
  for (const auto& member : {R"(,"snapshot":")" + base64 + "\"", R"(,"snapshot":")" + escaped + "\""}) {
    auto decoded = ShootingAccessCache::decode(fileWith(member));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->droppedEntries, 0);
    const auto& read = decoded->tables.entries.at(session.sessionID).snapshot;
    EXPECT_TRUE(read.holdsBase64());
    EXPECT_EQ(read, entry.snapshot) << "equal to the snapshot made from the same bytes";
    EXPECT_EQ(read.text(), bytes);
    auto changed = entry;
    changed.snapshot = ShootingAccessSnapshot(bytes + " ");
    EXPECT_FALSE(read == changed.snapshot);
    auto again = ShootingAccessCache::encode(decoded->tables, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_NE(again->find("\"snapshot\":\"" + base64 + "\""), std::string::npos);
    EXPECT_EQ(ShootingAccessCache::decode(*again)->tables, decoded->tables);
  }
  // Cut, a letter outside the alphabet, unused bits set, or not text at all: the entry is dropped as
  // a decode would drop it.
  for (const std::string& member :
       {R"(,"snapshot":")" + base64.substr(1) + "\"", R"(,"snapshot":"-)" + base64.substr(1) + "\"",
        std::string(R"(,"snapshot":"Zh==")"), std::string(R"(,"snapshot":12)")}) {
    auto decoded = ShootingAccessCache::decode(fileWith(member));
    ASSERT_TRUE(decoded) << member.substr(0, 40);
    EXPECT_EQ(decoded->droppedEntries, 1) << member.substr(0, 40);
    EXPECT_TRUE(decoded->tables.entries.empty());
  }
}

// Snapshots are cut out of the text before the parse: every entry, in the active and the parked
// tables, must still get its own snapshot, and a file where another string starts with a NUL (which a
// placeholder would be taken for) must read as the whole parse reads it.
// Read from the file, the largest snapshot (the middle one here) takes over the file's text instead of a
// copy; the others are copied out of it first.
TEST(ShootingAccessCache, SnapshotsCutBeforeTheParseReachTheirOwnEntries) {
  ShootingAccessTables tables;
  std::vector<UUID> ids;
  for (const char* name : {"one", "a second shooting with a longer name", "three"}) {
    auto session = test::makeShooting(name, 1'000);
    // In this order in the file, so the largest lies between the other two.
    session.sessionID = *UUID::parse(fmt::format("00000000-0000-4000-8000-00000000000{}", ids.size() + 1));
    auto entry = entryFor(session, ShootingStorageKind::externalFolder);
    ids.push_back(entry.sessionID);
    tables.entries[entry.sessionID] = entry;
  }
  const UUID other = UUID::random();
  tables.parked[other][ids[1]] = tables.entries.at(ids[1]);
  tables.parked[other].at(ids[1]).snapshot = ShootingAccessSnapshot(std::string("parked copy"));
  const UUID library = UUID::random();
  tables.parked[library] = tables.entries;
  const auto text = ShootingAccessCache::encode(tables, library);
  ASSERT_TRUE(text);
  auto decoded = ShootingAccessCache::decode(*text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->droppedEntries, 0);
  EXPECT_EQ(decoded->tables, tables);
  EXPECT_EQ(decoded->tables.parked.at(other).at(ids[1]).snapshot.text(), "parked copy");
  {
    test::TempDir dir;
    ASSERT_TRUE(FileSystem::writeAtomically(dir / "access.json", *text));
    auto loaded = ShootingAccessCache(dir.path(), 0ms).load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->droppedEntries, 0);
    EXPECT_EQ(loaded->tables, tables);
  }

  auto named = tables;
  named.entries.at(ids[0]).name = std::string("\0") + "1";
  named.parked[library] = named.entries;
  decoded = ShootingAccessCache::decode(*ShootingAccessCache::encode(named, library));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->droppedEntries, 0);
  EXPECT_EQ(decoded->tables, named);
}

// The snapshots read are as large as their records: once replaced, their memory holds a later record's
// text instead of being freed.
TEST(ShootingAccessCache, ASnapshotReadGivesItsBufferToTheRecyclerWhenItsLastCopyIsGone) {
  ShootingTextBuffers buffers(2, 64);
  auto session = test::makeShooting("recycled", 1'000);
  ShootingAccessTables tables;
  tables.entries[session.sessionID] = entryFor(session, ShootingStorageKind::kelmoraLibrary);
  const std::string record(tables.entries.at(session.sessionID).snapshot.text());
  ASSERT_GT(record.size(), 64u);
  const auto text = ShootingAccessCache::encode(tables, std::nullopt);
  ASSERT_TRUE(text);

  auto decoded = ShootingAccessCache::decode(*text, buffers.recycler());
  ASSERT_TRUE(decoded);
  ShootingAccessSnapshot read = decoded->tables.entries.at(session.sessionID).snapshot;
  decoded.reset();
  EXPECT_EQ(buffers.spareCount(), 0u) << "a copy still reads it";
  // Its bytes never asked for: the buffer it holds is the Base64 text as read.
  EXPECT_TRUE(read.holdsBase64());
  read.reset();
  ASSERT_EQ(buffers.spareCount(), 1u);
  EXPECT_TRUE(buffers.holds(record.size()));
}

TEST(ShootingAccessCache, CoalescedSavesWriteTheLatestTablesAndAFailedWriteIsRetried) {
  test::TempDir dir;
  ShootingAccessCache cache(dir.path(), 1h);
  ShootingAccessTables first, second;
  auto session = test::makeShooting("s", 1'000);
  second.entries[session.sessionID] = entryFor(session, ShootingStorageKind::kelmoraLibrary);
  cache.save(first, std::nullopt);
  cache.save(second, std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "access.json"));
  {
    test::ScopedFileFault full({FileOperation::write, ENOSPC, "access.json"});
    EXPECT_FALSE(cache.flush());
  }
  EXPECT_TRUE(cache.flush());
  EXPECT_EQ(cache.writtenGeneration(), 2u);
  EXPECT_EQ(ShootingAccessCache::decode(test::readText(dir / "access.json"))->tables.entries, second.entries);
}

// A save that changes only a library shooting's copy and summary (which its shooting.json holds) waits
// longer than the coalescing delay; one that changes anything else still comes at that delay.
TEST(ShootingAccessCache, ASaveThatOnlyFollowsALibraryRecordWaitsAndAnyOtherDoesNot) {
  test::TempDir dir;
  ShootingAccessCache cache(dir.path(), 1ms);
  const auto writtenUpTo = [&](std::uint64_t generation) {
    const auto deadline = std::chrono::steady_clock::now() + test::kQueueTestTimeout;
    while (cache.writtenGeneration() < generation && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    return cache.writtenGeneration() >= generation;
  };
  auto session = test::makeShooting("s", 1'000);
  ShootingAccessTables tables;
  tables.entries[session.sessionID] = entryFor(session, ShootingStorageKind::kelmoraLibrary);
  cache.save(tables, std::nullopt);
  ASSERT_TRUE(writtenUpTo(1));

  session.name = "marked";
  session.updatedAt = Date::fromSecondsSince1970(2'000);
  auto followed = tables;
  followed.entries[session.sessionID] = entryFor(session, ShootingStorageKind::kelmoraLibrary);
  followed.entries[session.sessionID].photoCount = 1;
  cache.save(followed, std::nullopt);
  // Fifty delays pass without a write (a slow machine can only make this pass more easily).
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(cache.writtenGeneration(), 1u);

  auto external = test::makeShooting("away", 3'000);
  auto withExternal = followed;
  withExternal.entries[external.sessionID] = entryFor(external, ShootingStorageKind::externalFolder);
  cache.save(withExternal, std::nullopt);
  ASSERT_TRUE(writtenUpTo(3));
  EXPECT_EQ(ShootingAccessCache::decode(test::readText(dir / "access.json"))->tables.entries,
            withExternal.entries);
}

// The file as the JSON layer itself writes it: every entry through its own coding, the snapshot as Base64.
std::string referenceText(const ShootingAccessTables& tables, const std::optional<UUID>& libraryID) {
  nlohmann::json j = nlohmann::json::object();
  j["formatVersion"] = 1;
  if (libraryID) j["libraryID"] = libraryID->string();
  const auto list = [](const ShootingAccessTable& table) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& [id, entry] : table) array.push_back(*encodeJsonValue(entry));
    return array;
  };
  j["entries"] = list(tables.entries);
  j["parked"] = nlohmann::json::object();
  for (const auto& [library, table] : tables.parked) {
    if (!libraryID || library != *libraryID) j["parked"][library.string()] = list(table);
  }
  return *writeJsonText(j);
}

TEST(ShootingAccessCache, TheStreamedFileIsTheJsonLayersEncodingByteForByte) {
  auto session = test::makeShooting("a \"quoted\",\"state\":\"active\" name ü", 1'000);
  auto full = entryFor(session, ShootingStorageKind::externalFolder);
  full.bookmark = std::vector<std::uint8_t>{0, 1, 2, 250};
  full.displayPath = "/media/Card \"A\"";
  // Larger than one Base64 slice, and not a multiple of three bytes.
  full.snapshot = ShootingAccessSnapshot(std::string(100'001, 'z') + "\"\\\n");
  auto bare = entryFor(test::makeShooting("bare", 2'000), ShootingStorageKind::kelmoraLibrary);
  bare.snapshot.reset();
  auto small = entryFor(test::makeShooting("small", 3'000), ShootingStorageKind::kelmoraLibrary);

  const auto active = UUID::random();
  ShootingAccessTables tables;
  for (const auto* e : {&full, &bare, &small}) tables.entries[e->sessionID] = *e;
  tables.parked[active] = tables.entries;
  for (int i = 0; i < 3; ++i) tables.parked[UUID::random()][small.sessionID] = small;
  tables.parked[UUID::random()];  // an empty table stays an empty list

  for (const auto& libraryID : {std::optional<UUID>(active), std::optional<UUID>()}) {
    const std::string expected = referenceText(tables, libraryID);
    EXPECT_EQ(*ShootingAccessCache::encode(tables, libraryID), expected);
    test::TempDir dir;
    ShootingAccessCache cache(dir.path(), 0ms);
    cache.save(tables, libraryID);
    EXPECT_EQ(test::readText(dir / "access.json"), expected);
    EXPECT_EQ(ShootingAccessCache::decode(expected)->tables, tables);
  }
  EXPECT_EQ(ShootingAccessCache::encode({}, std::nullopt), R"({"entries":[],"formatVersion":1,"parked":{}})");
}

struct ExternalStoreTest : ::testing::Test {
  test::TempDir dir;
  fs::path library() { return dir / "Library.kelmoralibrary"; }
  fs::path cacheDir() { return dir / "Shooting Library"; }
  void writeEntries(const std::vector<ShootingAccessEntry>& entries) {
    ShootingAccessTables tables;
    for (const auto& e : entries) tables.entries[e.sessionID] = e;
    ASSERT_TRUE(FileSystem::createDirectories(cacheDir()));
    ASSERT_TRUE(FileSystem::writeAtomically(cacheDir() / "access.json",
                                            *ShootingAccessCache::encode(tables, std::nullopt)));
  }
  LiveShootingStore::Locations locations() { return {library(), std::nullopt, cacheDir(), 0ms}; }
  UUID writeManifest(const fs::path& root, std::int64_t formatVersion) {
    auto manifest = KelmoraLibraryManifest::make(Date::fromSecondsSince1970(1'000));
    manifest.formatVersion = formatVersion;
    EXPECT_TRUE(LibraryManifestStorage::write(manifest, root));
    return manifest.libraryID;
  }
  std::optional<ShootingAccessLoad> written() {
    return ShootingAccessCache::decode(test::readText(cacheDir() / "access.json"));
  }
};

TEST_F(ExternalStoreTest, ReachableFolderLoadsAndPersistsThereUnreachableComesFromSnapshot) {
  auto reachable = test::makeShooting("reachable", 1'000);
  auto away = test::makeShooting("away", 1'000);
  auto libraryOnly = test::makeShooting("library entry", 1'000);
  const auto folder = dir / "External";
  ASSERT_TRUE(ShootingStorageEngine::writeShooting(reachable, folder));
  auto reachableEntry = entryFor(reachable, ShootingStorageKind::externalFolder);
  reachableEntry.bookmark = *FolderBookmark::create(folder);
  writeEntries({reachableEntry, entryFor(away, ShootingStorageKind::externalFolder),
                entryFor(libraryOnly, ShootingStorageKind::kelmoraLibrary)});

  LiveShootingStore store(locations());
  EXPECT_FALSE(store.session(libraryOnly.sessionID));
  auto fromSnapshot = store.session(away.sessionID);
  ASSERT_TRUE(fromSnapshot);
  EXPECT_EQ(fromSnapshot->storage->kind, ShootingStorageKind::externalFolder);
  fromSnapshot->name = "renamed";
  EXPECT_EQ(store.save(*fromSnapshot).error(), PersistFailure::placeUnavailable);

  auto loaded = *store.session(reachable.sessionID);
  loaded.name = "changed outside";
  ASSERT_TRUE(store.save(loaded));
  EXPECT_EQ(test::readShootingFile(folder / "shooting.json")->name, "changed outside");
  EXPECT_FALSE(fs::exists(library() / "Shootings" / reachable.sessionID.string()));
  store.places().flushAccessCache();
  auto file = ShootingAccessCache::decode(test::readText(cacheDir() / "access.json"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->tables.entries.at(reachable.sessionID).name, "changed outside");
  EXPECT_EQ(file->tables.entries.at(reachable.sessionID).bookmark, reachableEntry.bookmark);
}

// A review mark in a library shooting changes only what its shooting.json already holds: access.json takes
// it later, while a new shooting's entry is written at the short delay.
TEST_F(ExternalStoreTest, ALibraryShootingsMarkLeavesAccessJsonForLaterAndANewEntryDoesNot) {
  auto locations = this->locations();
  locations.accessCoalesceDelay = 1ms;
  LiveShootingStore store(locations);
  auto shooting = test::makeShooting("marks", 1'000);
  LiveShootingPhoto photo;
  photo.photoID = "photo-1";
  photo.sessionID = shooting.sessionID;
  photo.sourceDeviceID = "device";
  photo.filename = "IMG_0001.JPG";
  photo.committedName = "photo-1.jpg";
  shooting.photos.push_back(photo);
  ASSERT_TRUE(store.save(shooting));
  const auto onDisk = [&] {
    auto text = FileSystem::readTextFile(cacheDir() / "access.json");
    auto file = text ? ShootingAccessCache::decode(*text) : std::nullopt;
    if (!file || !file->tables.entries.contains(shooting.sessionID))
      return std::optional<ShootingAccessEntry>();
    return std::optional(file->tables.entries.at(shooting.sessionID));
  };
  const auto deadline = std::chrono::steady_clock::now() + test::kQueueTestTimeout;
  while (!onDisk() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  const auto first = onDisk();
  ASSERT_TRUE(first);

  PortableShootingReview review = PortableShootingReview::blank();
  review.rating = 4;
  ASSERT_TRUE(store.edits().setReview(shooting.sessionID, "photo-1", review));
  const auto marked = store.places().accessEntry(shooting.sessionID);
  ASSERT_TRUE(marked);
  EXPECT_NE(marked->snapshot, first->snapshot);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(onDisk()->snapshot, first->snapshot);
  store.places().flushAccessCache();
  EXPECT_EQ(onDisk()->snapshot, marked->snapshot);
}

// Only opening a library tests its manifest's format. The library the store already holds is named by
// its libraryID whatever its format, or its entries would be written under no library and lost to it.
TEST_F(ExternalStoreTest, ALibraryWhoseManifestHasAnotherFormatIsNamedInAccessJson) {
  const UUID libraryID = writeManifest(library(), 2);
  LiveShootingStore store(locations());
  ASSERT_TRUE(store.save(test::makeShooting("here", 1'000)));
  store.places().flushAccessCache();
  const auto file = written();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->libraryID, libraryID);
}

TEST_F(ExternalStoreTest, LeavingALibraryWhoseManifestHasAnotherFormatParksItsEntries) {
  const UUID libraryID = writeManifest(library(), 2);
  const UUID otherID = writeManifest(dir / "Other", 1);
  auto away = test::makeShooting("away", 1'000);
  // As a file written while the library could not be named: its entries under no libraryID.
  writeEntries({entryFor(away, ShootingStorageKind::externalFolder)});
  LiveShootingStore store(locations());
  ASSERT_TRUE(store.contents().switchLibrary(dir / "Other"));
  store.places().flushAccessCache();
  const auto file = written();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->libraryID, otherID);
  ASSERT_TRUE(file->tables.parked.contains(libraryID));
  EXPECT_TRUE(file->tables.parked.at(libraryID).contains(away.sessionID));
}

TEST_F(ExternalStoreTest, NewerSchemaInAnExternalFolderIsNotLoadedNorRewritten) {
  auto newer = test::makeShooting("newer", 1'000);
  newer.schemaVersion = LiveShootingSession::currentSchemaVersion + 1;
  const auto folder = dir / "External";
  ASSERT_TRUE(ShootingStorageEngine::writeShooting(newer, folder));
  const auto before = test::readText(folder / "shooting.json");
  auto entry = entryFor(newer, ShootingStorageKind::externalFolder);
  entry.bookmark = *FolderBookmark::create(folder);
  entry.snapshot.reset();
  writeEntries({entry});
  LiveShootingStore store(locations());
  EXPECT_FALSE(store.session(newer.sessionID));
  EXPECT_EQ(test::readText(folder / "shooting.json"), before);
}

}  // namespace
}  // namespace kelmora
