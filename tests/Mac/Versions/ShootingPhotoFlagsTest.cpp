// Guards the review marks of every library: a setter must leave one photo's marks under all its keys,
// bursts must coalesce into one write, a file with a bad row must lose only that row (and stay kept
// aside), and a slow caller's older snapshot must never overwrite a newer one in the file.
#include "Mac/Versions/ShootingPhotoFlags.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Shared/Versions/PortableShootingReview.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using test::ScopedFileFault;
using test::TempDir;
using Ids = std::set<std::string>;

// A file that cannot be opened gives an empty string, not an error, so a missing file shows up as
// a failed comparison.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file on return.
// The folder must exist already; seed() makes it.
void writeText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path) << text;
}

// Throws if the folder does not exist, so call it only after seed() or a first write.
std::vector<std::filesystem::path> keptAside(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".unreadable-") != std::string::npos)
      out.push_back(entry.path());
  }
  return out;
}

// Runs stores over one temporary file with a test clock and a private notification centre. Delayed
// writes wait until a test advances the clock, which lets the tests count writes exactly: a setter
// marks the store, settle() lets the delay pass, and onDisk() shows what arrived.
class ShootingPhotoFlagsTest : public ::testing::Test {
 protected:
  // Both counters cover every store a test opens, so a test with several cases must reset them or
  // remember the value before its step.
  ShootingPhotoFlagsTest() {
    observer_ = center_.observe<ShootingPhotoFlags::DidChange>(
        [this](const ShootingPhotoFlags::DidChange&) { ++notifications; });
    // Counts the file replacements (the rename of each atomic write) without failing them.
    writeCounter_.emplace(
        FileFault{FileOperation::rename, 0, "shooting-photo-flags.json", 0, -1, [this] { ++writes; }});
  }

  // Announcements still queued name this test's centre; they run before it goes.
  ~ShootingPhotoFlagsTest() override { MainQueue::runUntilIdle(); }

  // Each call loads whatever the file holds at that moment, so a second open() plays the next
  // program start. The hook runs after a change has taken its snapshot and before that snapshot is
  // scheduled.
  std::shared_ptr<ShootingPhotoFlags> open(std::function<void(std::uint64_t)> beforeSchedule = {}) {
    ShootingPhotoFlags::Options options;
    options.file = file();
    options.center = &center_;
    options.beforeSchedule = std::move(beforeSchedule);
    return ShootingPhotoFlags::make(std::move(options));
  }
  std::filesystem::path file() const { return dir_ / "Kelmora" / "shooting-photo-flags.json"; }
  void seed(std::string_view text) {
    std::filesystem::create_directories(file().parent_path());
    writeText(file(), text);
  }
  // Lets the debounce run out and waits for the writes it started.
  void settle(const ShootingPhotoFlags& flags) {
    // The order matters: the clock must pass the delay before there is a write to wait for, and
    // the main queue is emptied last so that announcements are counted too.
    clock_.advance(ShootingPhotoFlags::kWriteDelay);
    test::flush(flags.persistQueue());
    MainQueue::runUntilIdle();
  }
  // Reads the JSON by key instead of opening a second store, because loading migrates and skips
  // bad rows and would hide what was really written. A missing file or key throws and fails the
  // test.
  ShootingPhotoFlags::Store onDisk() {
    auto parsed = nlohmann::json::parse(readText(file()));
    ShootingPhotoFlags::Store store;
    store.version = parsed.at("version").get<std::int64_t>();
    store.favourite = parsed.at("favourite").get<std::set<std::string>>();
    store.userDeleted = parsed.at("userDeleted").get<std::set<std::string>>();
    for (const auto& [id, value] : parsed.at("photos").items()) {
      ShootingReviewRecord record;
      from_json(value, record);
      store.photos[id] = record;
    }
    return store;
  }

  MainQueueTestClock clock_;
  TempDir dir_{"photo-flags"};
  NotificationCenter center_;
  // Declared after center_, so the subscription is released before the centre it belongs to.
  Subscription observer_;
  std::optional<ScopedFileFault> writeCounter_;
  // Atomic because the rename hook can run on the store's persist queue while the test thread
  // reads the count.
  std::atomic<int> writes{0};
  int notifications = 0;
};

// The bookmark and the deleted flag keep their defaults, so comparing with this record also checks
// that a setter left those two alone.
ShootingReviewRecord marks(bool pick, bool reject, std::int64_t rating,
                           std::optional<ShootingColorTag> color = std::nullopt) {
  ShootingReviewRecord r;
  r.pick = pick;
  r.reject = reject;
  r.rating = rating;
  r.colorTag = color;
  return r;
}

// One row of the setter test: before may be empty, and expected is compared for the key "a", in
// memory and in the file.
struct SetterCase {
  const char* name;
  std::function<void(ShootingPhotoFlags&)> before;
  std::function<void(ShootingPhotoFlags&)> change;
  ShootingReviewRecord expected;
};

TEST_F(ShootingPhotoFlagsTest, SettersClampReconcileAndShareOneRecordAcrossAliases) {
  const SetterCase cases[] = {
      {"rating above five", {}, [](auto& f) { f.setRating({"a"}, 9); }, marks(false, false, 5)},
      {"negative rating", {}, [](auto& f) { f.setRating({"a"}, -3); }, marks(false, false, 0)},
      {"pick clears reject", [](auto& f) { f.setReject({"a"}, true); },
       [](auto& f) { f.setPick({"a"}, true); }, marks(true, false, 0)},
      {"reject clears pick", [](auto& f) { f.setPick({"a"}, true); },
       [](auto& f) { f.setReject({"a"}, true); }, marks(false, true, 0)},
      {"unpick keeps reject", [](auto& f) { f.setReject({"a"}, true); },
       [](auto& f) { f.setPick({"a"}, false); }, marks(false, true, 0)},
      {"colour on aliases takes the stored record",
       [](auto& f) {
         // Only "b" has a record here. The change then names "a" first, yet "a" must end with
         // rating 4 and green: the record that exists is the base for all the keys, not a blank
         // one for the first key.
         f.setRating({"b"}, 4);
         f.setColor({"b"}, ShootingColorTag::yellow);
       },
       [](auto& f) {
         f.setColor({"a", "b"}, ShootingColorTag::green);
       },
       marks(false, false, 4, ShootingColorTag::green)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the next store would load "a" from the case before, and its old marks would mix
    // with the expected ones.
    std::filesystem::remove(file());
    auto flags = open();
    if (c.before) c.before(*flags);
    c.change(*flags);
    EXPECT_EQ(flags->record("a"), c.expected);
    settle(*flags);
    EXPECT_EQ(onDisk().photos.at("a"), c.expected);
  }
  // Reopens the file of the last case to check the other alias, which the loop does not look at,
  // through a real load.
  auto flags = open();
  EXPECT_EQ(flags->record("b"), marks(false, false, 4, ShootingColorTag::green));
}

// Marks are shared between aliases but a bookmark stays with its own key. The pick spreads the
// rating 2 of "a-base" to "z-alias", which had 0, while the bookmark of "z-alias" is neither lost
// nor copied to "a-base".
TEST_F(ShootingPhotoFlagsTest, AliasesKeepTheirOwnBookmarkWhenTheBaseHasNone) {
  seed(R"({"version":2,"favourite":[],"userDeleted":[],"photos":{
      "a-base":{"pick":false,"reject":false,"rating":2,"userDeleted":false},
      "z-alias":{"pick":false,"reject":false,"rating":0,"userDeleted":false,"movedBookmark":"AQID"}}})");
  const std::vector<std::uint8_t> bookmark{1, 2, 3};
  auto flags = open();
  flags->setPick({"a-base", "z-alias"}, true);
  EXPECT_EQ(flags->record("z-alias").movedBookmark, bookmark);
  EXPECT_FALSE(flags->record("a-base").movedBookmark);
  EXPECT_EQ(flags->record("z-alias").rating, 2);
  EXPECT_TRUE(flags->record("z-alias").pick);

  // adoptPortable replaces the marks unclamped, keeps the bookmark, and announces nothing.
  MainQueue::runUntilIdle();
  // Taken after the queue has run, so the announcement of setPick above is not counted against
  // adoptPortable.
  const int before = notifications;
  // "Red" with a capital is not accepted as a colour, so the tag ends empty, while the rating 9 is
  // kept as it came.
  flags->adoptPortable("z-alias", PortableShootingReview{false, true, 9, "Red", true});
  MainQueue::runUntilIdle();
  EXPECT_EQ(notifications, before);
  auto adopted = flags->record("z-alias");
  EXPECT_EQ(adopted.rating, 9);
  EXPECT_FALSE(adopted.colorTag);
  EXPECT_EQ(adopted.movedBookmark, bookmark);
  EXPECT_TRUE(flags->isUserDeleted("z-alias"));
  // The same 9 through the setter is clamped to 5, so the missing limit belongs to adoptPortable
  // alone.
  flags->setRating({"z-alias"}, 9);
  EXPECT_EQ(flags->record("z-alias").rating, 5);
  settle(*flags);
  EXPECT_EQ(onDisk().photos.at("z-alias").movedBookmark, bookmark);
}

// Tells two kinds of call apart. Setters and forget() with no usable key change nothing, whereas
// markUserDeleted() with an empty set, or forget() of an unknown key, still writes and announces
// once.
TEST_F(ShootingPhotoFlagsTest, EmptyKeysDoNothingButIdentityOperationsAlwaysWriteAndAnnounce) {
  auto flags = open();
  flags->setPick({""}, true);
  flags->setRating({}, 3);
  flags->forget({""});
  settle(*flags);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(notifications, 0);
  EXPECT_FALSE(std::filesystem::exists(file()));

  flags->markUserDeleted({});
  // The clock is not advanced here, so the write that is counted cannot have waited for the delay.
  test::flush(flags->persistQueue());
  MainQueue::runUntilIdle();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(notifications, 1);

  flags->forget({"never-stored"});
  test::flush(flags->persistQueue());
  MainQueue::runUntilIdle();
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(notifications, 2);

  flags->setPick({"p"}, true);
  flags->markUserDeleted({"p"});
  test::flush(flags->persistQueue());
  // Deleting clears the pick set just before; the deleted flag is all that remains in the record.
  EXPECT_EQ(flags->record("p"), [] {
    auto r = marks(false, false, 0);
    r.userDeleted = true;
    return r;
  }());
  EXPECT_TRUE(onDisk().userDeleted.contains("p"));
  flags->forget({"p"});
  test::flush(flags->persistQueue());
  EXPECT_FALSE(flags->isUserDeleted("p"));
  // storedRecord() tells "no record" from a blank one, which record() would return for an unknown
  // key.
  EXPECT_FALSE(flags->storedRecord("p"));
}

// One file to load. rewritten says whether loading alone, without a setter, leads to a write;
// writtenVersion is the version in the file after one more mark has been saved.
struct LoadCase {
  const char* name;
  const char* file;
  std::function<void(ShootingPhotoFlags&)> check;
  bool rewritten;
  std::int64_t writtenVersion;
  bool keptAside = false;  // what the file lacked stays at hand beside the new one
};

TEST_F(ShootingPhotoFlagsTest, LoadMigratesFavouritesAndDeletedSets) {
  const LoadCase cases[] = {
      {"favourite without a record becomes a pick",
       R"({"version":1,"favourite":["f"],"userDeleted":[],"photos":{}})",
       [](auto& f) {
         EXPECT_TRUE(f.record("f").pick);
         EXPECT_EQ(f.snapshot().version, 2);
         EXPECT_TRUE(f.snapshot().favourite.empty());
       },
       true, 2},
      {"favourite and deleted: deleted, not picked",
       R"({"version":1,"favourite":["x"],"userDeleted":["x"],"photos":{}})",
       [](auto& f) {
         // "x" is in both sets, and deletion wins: the favourite must not bring back a pick on a
         // deleted photo.
         EXPECT_FALSE(f.record("x").pick);
         EXPECT_TRUE(f.record("x").userDeleted);
       },
       true, 2},
      {"nothing to migrate keeps version 1",
       R"({"version":1,"favourite":[],"userDeleted":["d"],"photos":{
           "d":{"pick":false,"reject":false,"rating":0,"userDeleted":true}}})",
       [](auto& f) {
         // The record already agrees with the deleted set, so there is nothing to migrate, and the
         // version stays 1 even after the later write.
         EXPECT_EQ(f.snapshot().version, 1);
         EXPECT_TRUE(f.isUserDeleted("d"));
       },
       false, 1},
      {"deleted set wins over the record",
       R"({"version":2,"favourite":[],"userDeleted":["d"],"photos":{
           "d":{"pick":false,"reject":false,"rating":0,"userDeleted":true},
           "s":{"pick":true,"reject":false,"rating":1,"userDeleted":false}}})",
       [](auto& f) {
         EXPECT_TRUE(f.isUserDeleted("d"));
         EXPECT_FALSE(f.isUserDeleted("s"));
       },
       false, 2},
      {"no photos key: no records, the sets still count",
       R"({"version":2,"favourite":[],"userDeleted":["d"]})",
       [](auto& f) {
         // A missing photos key counts as damage, so the old file is kept aside; the identifier in
         // the deleted set still gets a record made for it.
         EXPECT_TRUE(f.isUserDeleted("d"));
         EXPECT_EQ(f.snapshot().photos.size(), 1u) << "only the deleted identifier's record";
         EXPECT_EQ(f.record("other"), ShootingReviewRecord::blank());
       },
       true, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seed(c.file);
    writes = 0;
    notifications = 0;
    auto flags = open();
    c.check(*flags);
    settle(*flags);
    // The last case gives 1 + 1 = 2 renames, a migrated file without damage gives 1, and a file
    // with nothing to migrate gives 0.
    EXPECT_EQ(writes, (c.rewritten ? 1 : 0) + (c.keptAside ? 1 : 0)) << "keeping aside is a rename too";
    EXPECT_EQ(notifications, 0);
    // Forces a write even where loading caused none, so that the version in the file can be
    // checked for each case.
    flags->setRating({"later"}, 1);
    settle(*flags);
    EXPECT_EQ(onDisk().version, c.writtenVersion);
    EXPECT_EQ(keptAside(file().parent_path()).size(), c.keptAside ? 1u : 0u);
  }
}

// The deleted set is the word on deletion, whatever a record says; and a pick adopted from a shooting is
// mirrored in the favourites, so clearing it here is undone by the next load (the shooting's pull then
// settles it again).
TEST_F(ShootingPhotoFlagsTest, TheDeletedSetWinsAndAnAdoptedPickReturnsAtTheNextLoad) {
  seed(R"({"version":2,"favourite":[],"userDeleted":["d"],"photos":{
           "d":{"pick":false,"reject":false,"rating":0,"userDeleted":false}}})");
  {
    // The inner scope ends this store before the next one loads the same file.
    auto flags = open();
    EXPECT_TRUE(flags->isUserDeleted("d"));
    flags->adoptPortable("f", PortableShootingReview{true, false, 2, std::nullopt, false});
    EXPECT_TRUE(flags->snapshot().favourite.contains("f"));
    // Clears the pick in the record but not in the favourites, so the file holds both answers, as
    // the next checks show.
    flags->setPick({"f"}, false);
    settle(*flags);
    EXPECT_TRUE(onDisk().favourite.contains("f"));
    EXPECT_FALSE(onDisk().photos.at("f").pick);
  }
  auto flags = open();
  // The load turns the leftover favourite back into a pick on the existing record, whose rating 2
  // survives, and then empties the favourites. This happens although the file is already at
  // version 2.
  EXPECT_EQ(flags->record("f"), marks(true, false, 2));
  EXPECT_TRUE(flags->snapshot().favourite.empty());
  EXPECT_EQ(flags->snapshot().version, 2);
}

// The delay starts again with each setter, so a burst gives one write after its last mark; an
// immediate write takes the waiting marks with it and leaves nothing to write later.
TEST_F(ShootingPhotoFlagsTest, TenSettersWithinATenthOfASecondGiveOneWriteAndFlushWritesAtOnce) {
  auto flags = open();
  for (int i = 0; i < 10; ++i) {
    flags->setRating({"r"}, i % 6);
    // The clock moves after the last setter as well, so 10 ms of its delay have already passed
    // when the loop ends.
    clock_.advance(std::chrono::milliseconds(10));
  }
  test::flush(flags->persistQueue());
  EXPECT_EQ(writes, 0);
  // With those 10 ms this makes the delay less 1 ms since the last setter. A delay counted from
  // the first setter would have run out by now.
  clock_.advance(ShootingPhotoFlags::kWriteDelay - std::chrono::milliseconds(11));
  test::flush(flags->persistQueue());
  EXPECT_EQ(writes, 0);
  settle(*flags);
  EXPECT_EQ(writes, 1);
  // The last value of the loop is 9 % 6 = 3.
  EXPECT_EQ(onDisk().photos.at("r").rating, 3);

  flags->setPick({"p"}, true);
  flags->markUserDeleted({"gone"});  // writes at once and takes the pending pick along
  test::flush(flags->persistQueue());
  EXPECT_EQ(writes, 2);
  EXPECT_TRUE(onDisk().photos.at("p").pick);
  settle(*flags);
  EXPECT_EQ(writes, 2);
}

// Regression: a setter whose older snapshot was scheduled after a newer one replaced the newer write,
// leaving the file without the later mark.
TEST_F(ShootingPhotoFlagsTest, OlderSnapshotScheduledLastNeverReplacesTheNewerOne) {
  // Declared before open() because the hook calls back into the store. It is still null while
  // open() runs, so the hook must not fire then; there is no file to migrate, hence no write to
  // schedule.
  std::shared_ptr<ShootingPhotoFlags> flags;
  bool raced = false;
  flags = open([&](std::uint64_t) {
    // Set before the inner setPick, whose own schedule runs this hook again and would otherwise
    // recurse without end.
    if (raced) return;
    raced = true;
    flags->setPick({"second"}, true);  // a faster caller, between the first one's lock and its schedule
  });
  // The snapshot with only "first" is taken, then the hook adds "second" and schedules the
  // snapshot with both, and only then is the older one scheduled. Writing in order of scheduling
  // would lose "second".
  flags->setPick({"first"}, true);
  settle(*flags);
  const auto disk = onDisk();
  EXPECT_TRUE(disk.photos.at("first").pick);
  EXPECT_TRUE(disk.photos.at("second").pick);

  // Arms the hook once more for the deletion below.
  raced = false;
  flags->markUserDeleted({"third"});  // the same through an immediate write
  test::flush(flags->persistQueue());
  settle(*flags);
  EXPECT_EQ(onDisk(), flags->snapshot());
}

// Setters, deletions and forgets race on a shared key. Whatever order they fall in, the last write
// must hold the final state of the store.
TEST_F(ShootingPhotoFlagsTest, EightThreadsLeaveAFileThatEqualsTheStore) {
  auto flags = open();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&flags, t] {
      const std::string own = "own-" + std::to_string(t);
      for (int i = 0; i < 200; ++i) {
        flags->setRating({own, "shared"}, i % 6);
        flags->setPick({"shared"}, (i + t) % 2 == 0);
        // True for i = 0, 50, 100 and 150, so each of the 8 threads deletes 4 different
        // identifiers: the 32 expected below. forget() is called only for "shared" and removes
        // none of them.
        if (i % 50 == 0) flags->markUserDeleted({own + "-deleted-" + std::to_string(i)});
        if (i % 70 == 0) flags->forget({"shared"});
      }
    });
  }
  // All threads must be done before settle(), or a later mark could be in memory and not yet in
  // the file.
  for (auto& thread : threads) thread.join();
  settle(*flags);
  EXPECT_EQ(onDisk(), flags->snapshot());
  EXPECT_EQ(flags->snapshot().userDeleted.size(), 32u);
}

TEST_F(ShootingPhotoFlagsTest, ABadRowLosesOnlyThatRowAndTheFileIsKeptAside) {
  // Three faults in otherwise valid JSON: a number among the deleted identifiers, an unknown
  // colour, and a record without its deleted flag. "good" and "d" must survive them.
  const std::string original = R"({"version":2,"favourite":[],"userDeleted":["d",7],"photos":{
      "good":{"pick":true,"reject":false,"rating":3,"userDeleted":false},
      "orange":{"pick":false,"reject":false,"rating":1,"colorTag":"orange","userDeleted":false},
      "noDeleted":{"pick":false,"reject":false,"rating":1}}})";
  seed(original);
  auto flags = open();
  EXPECT_EQ(flags->record("good").rating, 3);
  EXPECT_FALSE(flags->storedRecord("orange"));
  EXPECT_FALSE(flags->storedRecord("noDeleted"));
  EXPECT_TRUE(flags->isUserDeleted("d"));
  EXPECT_EQ(readText(file()), original);  // nothing is written at load

  flags->setRating({"new"}, 2);
  settle(*flags);
  const auto aside = keptAside(file().parent_path());
  ASSERT_EQ(aside.size(), 1u);
  // The copy is compared byte for byte, because the rows that were dropped at load now exist only
  // there.
  EXPECT_EQ(readText(aside.front()), original);
  EXPECT_EQ(onDisk().photos.at("good").rating, 3);
  EXPECT_EQ(onDisk().photos.at("new").rating, 2);

  // Only the first write keeps the file aside.
  flags->setRating({"new"}, 4);
  settle(*flags);
  // The file replaced by the second write is the store's own, so there is nothing more to keep.
  EXPECT_EQ(keptAside(file().parent_path()).size(), 1u);
}

// Until the old file has been moved aside, the store must hold its marks in memory rather than
// replace what it could not read.
TEST_F(ShootingPhotoFlagsTest, AnUnreadableFileIsNeverOverwritten) {
  writeCounter_.reset();  // the refusals below must be the first faults that match
  const std::string original = R"({"version":2,"favourite":[],"userDeleted":[],"photos":{}})";
  struct Case {
    const char* name;
    const char* text;
    // Active only while the store loads. The text of that row is valid, so a failed read alone
    // must protect the file just as damaged text does.
    std::optional<FileFault> loadFault;
  };
  const Case cases[] = {
      {"not JSON", "{\"version\":2,\"phot", std::nullopt},
      {"read fails", original.c_str(), FileFault{FileOperation::read, EIO, "shooting-photo-flags.json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seed(c.text);
    // Clears what the case before kept aside, so that exactly one kept file can be expected below.
    for (const auto& kept : keptAside(file().parent_path())) std::filesystem::remove(kept);
    // Declared outside the blocks so that one store lives through the failed load, the refused
    // move and the write that succeeds.
    std::shared_ptr<ShootingPhotoFlags> flags;
    {
      std::optional<ScopedFileFault> fault;
      if (c.loadFault) fault.emplace(*c.loadFault);
      flags = open();
    }
    {
      // While the file cannot be kept aside, no write may replace it.
      ScopedFileFault refuse({FileOperation::rename, EIO, ".unreadable-"});
      flags->setPick({"p"}, true);
      settle(*flags);
      EXPECT_EQ(readText(file()), c.text);
    }
    // The move is allowed again, so this write first keeps the old file aside and then saves the
    // whole store, including "p" from the refused attempt.
    flags->setPick({"q"}, true);
    settle(*flags);
    const auto aside = keptAside(file().parent_path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readText(aside.front()), c.text);
    EXPECT_TRUE(onDisk().photos.at("p").pick);
  }
}

// Neither path waits for the delay: the end of the store and flushNow() both save a mark that is
// still pending.
TEST_F(ShootingPhotoFlagsTest, PendingMarksReachTheDiskWhenTheStoreGoesOrFlushes) {
  {
    auto flags = open();
    flags->setColor({"c"}, ShootingColorTag::purple);
  }
  // The clock has not moved, so the write must have come from the store's end, and it must be
  // complete by then.
  EXPECT_EQ(onDisk().photos.at("c").colorTag, ShootingColorTag::purple);

  auto flags = open();
  flags->setRating({"c"}, 5);
  flags->flushNow();
  // Read without flushing the persist queue first, so flushNow() has to return only after the file
  // is written.
  EXPECT_EQ(onDisk().photos.at("c").rating, 5);
  const int afterFlush = writes;
  settle(*flags);
  EXPECT_EQ(writes, afterFlush);  // the cancelled debounce writes nothing more
}

// A full disk must cost neither the marks in memory nor the later writes.
TEST_F(ShootingPhotoFlagsTest, AWriteFailureLeavesTheMarksInMemoryForTheNextWrite) {
  auto flags = open();
  {
    ScopedFileFault full({FileOperation::write, ENOSPC, "shooting-photo-flags"});
    flags->setPick({"p"}, true);
    settle(*flags);
  }
  // The bytes were refused before the rename, so not even a partial file stands under the final
  // name.
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(flags->record("p").pick);
  // A write saves the whole store and not just the latest change, so marking "q" also brings "p"
  // to the disk.
  flags->setReject({"q"}, true);
  settle(*flags);
  EXPECT_TRUE(onDisk().photos.at("p").pick);
  EXPECT_TRUE(onDisk().photos.at("q").reject);
}

}  // namespace
}  // namespace kelmora
