// Guards against a wrong or lost last-known copy of a shooting when access.json's snapshots are left in
// the file they were read from: a snapshot the scan misses or cuts short where it meets the read buffer's
// edge, Base64 the scan lets through that the whole-text read refuses, a snapshot that no longer reads
// once the store's own writer replaced the file (twice), and bytes written back that the file no longer
// holds as read (changed, cut or unreadable), which must leave the snapshot out rather than write it wrong.

#include "Mac/Store/ShootingAccessReadFile.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAccessCache.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kEdge = ShootingAccessReadFile::kReadChunk;

void writePlain(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

struct ScanCase {
  const char* name;
  std::string base64;
  bool plain;  // Base64 as the whole-text read takes it
};

const std::string kGroups = [] {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "QUJD";
  return text;
}();

const ScanCase kScanCases[] = {
    {"padded twice", kGroups + "QQ==", true},
    {"padded once", kGroups + "QUE=", true},
    {"whole groups", kGroups, true},
    {"empty", "", true},
    {"padding inside", kGroups + "QQ==" + kGroups, false},
    {"padding a group before the end", kGroups + "QQ==QUJD", false},
    {"a letter short", kGroups + "QUF", false},
    {"unused bits set", kGroups + "QR==", false},
    {"outside the alphabet", kGroups + "QU-B" + kGroups, false},
    {"escaped slash", kGroups + "\\/AAA", false},
};

// Each case with its string starting, and then ending, at every position near the buffer's edge, so the
// member, the string and its last group each meet the edge at every byte; a second snapshot follows.
TEST(ShootingAccessReadFile, AScanFindsEachSnapshotWhereverItMeetsTheBufferEdgeAndRefusesAnyButPlainBase64) {
  test::TempDir dir;
  const fs::path file = dir / "access.json";
  const std::string head = R"({"entries":[{"name":")";
  const std::string member = R"(","snapshot":")";
  const std::string tail = R"("},{"snapshot":"QUJD"}]})";
  for (const auto& c : kScanCases) {
    for (int shift = -16; shift <= 16; ++shift) {
      for (const bool atEnd : {false, true}) {
        const std::size_t start = kEdge + shift - (atEnd ? c.base64.size() : 0);
        const std::size_t padding = start - head.size() - member.size();
        const std::string text = head + std::string(padding, 'n') + member + c.base64 + tail;
        writePlain(file, text);
        const std::string label = fmt::format("{} starting at {}", c.name, start);
        auto read = ShootingAccessReadFile::open(file);
        ASSERT_TRUE(read) << label;
        auto scan = (*read)->takeScan();
        ASSERT_EQ(scan.has_value(), c.plain) << label;
        if (!scan) continue;
        ASSERT_EQ(scan->ranges.size(), 2u) << label;
        EXPECT_EQ(scan->ranges[0], std::make_pair(std::uint64_t{start}, std::uint64_t{c.base64.size()}))
            << label;
        EXPECT_EQ(scan->rest, head + std::string(padding, 'n') + member +
                                  ShootingAccessReadFile::placeholder(0) + R"("},{"snapshot":")" +
                                  ShootingAccessReadFile::placeholder(1) + "\"}]}")
            << label;
        EXPECT_EQ((*read)->readWhole(scan->ranges[0].first, scan->ranges[0].second), c.base64) << label;
        EXPECT_EQ((*read)->readWhole(scan->ranges[1].first, scan->ranges[1].second), "QUJD") << label;
      }
    }
  }
  // Another string that starts with a NUL would be taken for a placeholder, and a string cut by the end
  // of the file is no snapshot: the file is read whole instead.
  for (const std::string& text :
       {std::string(R"({"name":"\u00001","snapshot":"QUJD"})"), std::string(R"({"snapshot":"QUJD)")}) {
    writePlain(file, text);
    auto read = ShootingAccessReadFile::open(file);
    ASSERT_TRUE(read);
    EXPECT_FALSE((*read)->takeScan()) << text;
  }
  EXPECT_FALSE(ShootingAccessReadFile::open(dir / "missing.json"));
}

// Bytes of every value, several read buffers long once in Base64.
std::string recordBytes(char seed) {
  std::string bytes(400'001, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + seed) % 256);
  return bytes;
}

struct Befall {
  const char* name;
  // Done to access.json after the load, before the snapshots are read from it.
  std::function<void(const fs::path& file)> act;
  bool kept;
  bool readsFail = false;  // the first write's reads of the old file fail
};

void changeAByteKeepingItsTimes(const fs::path& file) {
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const std::string text = test::readText(file);
  const auto at = text.find(R"("snapshot":")") + 12 + 1'000;
  const int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "!", 1, static_cast<off_t>(at)), 1);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

const Befall kBefalls[] = {
    {"nothing", [](const fs::path&) {}, true},
    {"replaced by another program",
     [](const fs::path& file) {
       writePlain(file.string() + ".new", R"({"entries":[],"formatVersion":1,"parked":{}})");
       fs::rename(file.string() + ".new", file);
     },
     true},
    {"renamed away", [](const fs::path& file) { fs::rename(file, file.string() + ".old"); }, true},
    {"cut short in place", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); },
     false},
    {"a byte changed in place, its times kept", changeAByteKeepingItsTimes, false},
    {"unreadable", [](const fs::path&) {}, false, true},
};

// Every write streams the snapshots from the file the load read, though the first write replaced it:
// the second one reads them from a file no longer in the folder. What the file no longer holds as read
// is written without its snapshot (the entry kept), and reads as empty.
TEST(ShootingAccessReadFile, ASnapshotLeftInTheFileIsWrittenBackAsReadOrLeftOutNeverChanged) {
  auto external = test::makeShooting("external", 1'000);
  auto library = test::makeShooting("library", 2'000);
  ShootingAccessTables tables;
  for (const auto& [session, kind, seed] : {std::tuple(external, ShootingStorageKind::externalFolder, 'e'),
                                            std::tuple(library, ShootingStorageKind::kelmoraLibrary, 'l')}) {
    ShootingAccessEntry entry;
    entry.sessionID = session.sessionID;
    entry.kind = kind;
    entry.name = session.name;
    entry.createdAt = session.createdAt;
    entry.updatedAt = session.updatedAt;
    entry.snapshot = ShootingAccessSnapshot(recordBytes(seed));
    tables.entries[entry.sessionID] = entry;
  }
  const UUID libraryID = UUID::random();
  tables.parked[libraryID] = tables.entries;

  for (const auto& befall : kBefalls) {
    SCOPED_TRACE(befall.name);
    test::TempDir dir;
    const fs::path file = dir / "access.json";
    ASSERT_TRUE(FileSystem::writeAtomically(file, *ShootingAccessCache::encode(tables, libraryID)));
    ShootingAccessCache cache(dir.path(), 0ms);
    auto loaded = cache.load();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->droppedEntries, 0);
    befall.act(file);
    {
      std::optional<test::ScopedFileFault> fault;
      if (befall.readsFail) fault.emplace(FileFault{FileOperation::read, EIO, "access.json"});
      cache.save(loaded->tables, libraryID);
      EXPECT_EQ(cache.writtenGeneration(), 1u);
    }
    cache.save(loaded->tables, libraryID);
    EXPECT_EQ(cache.writtenGeneration(), 2u);
    auto written = ShootingAccessCache::decode(test::readText(file));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->droppedEntries, 0);
    for (const auto& [id, entry] : tables.entries) {
      const auto& mine = loaded->tables.entries.at(id);
      const auto& again = written->tables.entries.at(id);
      EXPECT_EQ(again.name, entry.name);
      if (befall.kept) {
        EXPECT_EQ(again.snapshot.text(), entry.snapshot.text());
        EXPECT_EQ(mine.snapshot.text(), entry.snapshot.text());
        EXPECT_EQ(mine.snapshot, entry.snapshot);
      } else {
        EXPECT_FALSE(again.snapshot.has_value());
        EXPECT_FALSE(mine.snapshot.available());
        EXPECT_EQ(mine.snapshot.text(), "");
        EXPECT_FALSE(mine.snapshot == entry.snapshot);
      }
    }
  }
}

// The store's own road: a shooting's snapshot read at the open stays right while another shooting's
// changes rewrite access.json twice, and a shooting whose record changes carries its new record.
TEST(ShootingAccessReadFile, TheStoresUntouchedSnapshotSurvivesTwoRewritesAndAChangedOneFollowsItsRecord) {
  test::TempDir dir;
  const LiveShootingStore::Locations locations{dir / "Library.kelmoralibrary", std::nullopt, dir / "Cache",
                                               0ms};
  std::vector<LiveShootingSession> shootings;
  for (const char* name : {"changed", "untouched"}) {
    auto shooting = test::makeShooting(name, 1'000);
    for (int i = 0; i < 200; ++i) {
      LiveShootingPhoto photo;
      photo.photoID = fmt::format("photo-{}", i);
      photo.sessionID = shooting.sessionID;
      photo.sourceDeviceID = "device";
      photo.filename = fmt::format("IMG_{:04}.JPG", i);
      photo.committedName = photo.photoID + ".jpg";
      shooting.photos.push_back(photo);
    }
    shootings.push_back(shooting);
  }
  {
    LiveShootingStore store(locations);
    for (const auto& shooting : shootings) ASSERT_TRUE(store.save(shooting));
  }
  const auto record = [&](const LiveShootingSession& shooting) {
    return test::readText(locations.root / "Shootings" / shooting.sessionID.string() / "shooting.json");
  };
  const std::string untouched = record(shootings[1]);
  ASSERT_FALSE(untouched.empty());

  LiveShootingStore store(locations);
  ASSERT_TRUE(store.places().accessEntry(shootings[1].sessionID)->snapshot.holdsBase64());
  for (int rating : {3, 5}) {
    PortableShootingReview review = PortableShootingReview::blank();
    review.rating = rating;
    ASSERT_TRUE(store.edits().setReview(shootings[0].sessionID, "photo-7", review));
    store.flushWrites();
    store.places().flushAccessCache();
    auto written =
        ShootingAccessCache::decode(test::readText(*locations.accessCacheDirectory / "access.json"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->tables.entries.at(shootings[0].sessionID).snapshot.text(), record(shootings[0]));
    EXPECT_EQ(written->tables.entries.at(shootings[1].sessionID).snapshot.text(), untouched);
  }
  EXPECT_EQ(store.places().accessEntry(shootings[1].sessionID)->snapshot.text(), untouched);
}

}  // namespace
}  // namespace kelmora
