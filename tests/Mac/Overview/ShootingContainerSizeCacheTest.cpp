// Guards against the overview's container sizes being measured twice at once, handed to the wrong
// requester or token, taken from a stale disk file, retried endlessly for a failed container, or
// counting link targets; and against a size that counted a stopped import's staging copies outliving
// them, when the next start removes them without changing the shooting.

#include "Mac/Overview/ShootingContainerSizeCache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Overview/ShootingContainerSizeMeasure.hpp"
#include "Mac/Overview/ShootingRowSizeSlot.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingCopyBatch.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::optional<std::int64_t>;

void writeBytes(const fs::path& file, std::size_t count) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(count, 'x');
}

ShootingContainerSizeToken token(std::int64_t millis, std::string path = "/c") {
  return {millis, 1, 0, 0, 0, std::move(path)};
}

// A serial queue held shut until open(): lookups queue up behind it, so requests meet a lookup in
// flight without any timing.
class GatedQueue {
 public:
  GatedQueue() : queue(DispatchQueue::serial("app.kelmora.test.size")) {
    queue.async([opened = opened_.get_future().share()] { opened.wait(); });
  }
  ~GatedQueue() { open(); }
  void open() {
    if (!isOpen_) opened_.set_value();
    isOpen_ = true;
  }
  DispatchQueue queue;

 private:
  std::promise<void> opened_;
  bool isOpen_ = false;
};

struct Fixture : ::testing::Test {
  test::TempDir dir{"size-cache"};
  GatedQueue gate;
  std::atomic<int> measures{0};
  std::atomic<std::int64_t> measured{100};
  std::shared_ptr<ShootingContainerSizeCache> cache =
      ShootingContainerSizeCache::make(dir / "disk", gate.queue, [this](const fs::path&) -> Bytes {
        ++measures;
        return measured.load();
      });
  const UUID id = UUID::random();

  ShootingContainerSizeCache::Container folder(std::optional<fs::path> path = fs::path("/c")) {
    return [path] { return path; };
  }
  ShootingContainerSizeCache::Completion into(std::vector<std::pair<int, Bytes>>& answers, int who) {
    return [&answers, who](Bytes b) { answers.emplace_back(who, b); };
  }
  void settle() {
    gate.open();
    test::flush(gate.queue);
    test::flush(gate.queue);  // waiters re-resolved by the first lookup
    MainQueue::runUntilIdle();
  }
};

using ShootingContainerSizeCacheTest = Fixture;

TEST_F(ShootingContainerSizeCacheTest, RequestsForOneTokenShareOneWalkInArrivalOrder) {
  std::vector<std::pair<int, Bytes>> answers;
  cache->resolve(id, token(1), folder(), into(answers, 1));
  cache->resolve(id, token(1), folder(), into(answers, 2));
  EXPECT_TRUE(answers.empty());
  settle();
  EXPECT_EQ(measures, 1);
  EXPECT_EQ(answers, (std::vector<std::pair<int, Bytes>>{{1, 100}, {2, 100}}));
  EXPECT_EQ(cache->cachedBytes(id, token(1)), 100);
  EXPECT_EQ(cache->cachedBytes(id, token(2)), std::nullopt);

  // From memory: at once, on the calling thread.
  cache->resolve(id, token(1), folder(), into(answers, 3));
  EXPECT_EQ(answers.back(), (std::pair<int, Bytes>{3, 100}));
}

TEST_F(ShootingContainerSizeCacheTest, ANewTokenWaitsForTheRunningLookupThenIsMeasuredAfresh) {
  std::vector<std::pair<int, Bytes>> answers;
  GatedQueue own;
  std::atomic<int> walks{0};
  auto growing = ShootingContainerSizeCache::make(dir / "growing", own.queue, [&](const fs::path&) {
    return Bytes(100 * ++walks);  // the second walk finds more
  });
  growing->resolve(id, token(1), folder(), into(answers, 1));
  growing->resolve(id, token(2), folder(), into(answers, 2));
  growing->resolve(id, token(1), folder(), into(answers, 3));
  own.open();
  ASSERT_TRUE(test::runMainUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers, (std::vector<std::pair<int, Bytes>>{{1, 100}, {3, 100}, {2, 200}}));
  EXPECT_EQ(walks, 2);
}

TEST_F(ShootingContainerSizeCacheTest, AFailedTokenAnswersNoneAtOnceUntilTheContainerIsKnown) {
  std::vector<std::pair<int, Bytes>> answers;
  cache->resolve(id, token(1, "/c"), folder(), into(answers, 1));
  settle();
  // The store forgets the container: the token's path is empty and nothing can be measured.
  cache->resolve(id, token(1, ""), folder(std::nullopt), into(answers, 2));
  settle();
  EXPECT_EQ(answers.back(), (std::pair<int, Bytes>{2, std::nullopt}));
  cache->resolve(id, token(1, ""), folder(std::nullopt), into(answers, 3));
  EXPECT_EQ(answers.back(), (std::pair<int, Bytes>{3, std::nullopt}));  // at once, no lookup
  EXPECT_EQ(measures, 1);
  // The earlier size stays, for its own token only.
  EXPECT_EQ(cache->cachedBytes(id, token(1, "/c")), 100);
  EXPECT_EQ(cache->cachedBytes(id, token(1, "")), std::nullopt);
  EXPECT_EQ(cache->cachedBytesAnyContainer(id, token(1, "")), 100);
}

TEST_F(ShootingContainerSizeCacheTest, AWaiterOfAFailedTokenIsAnsweredOnTheMainQueue) {
  std::vector<std::pair<int, Bytes>> answers;
  cache->resolve(id, token(1, ""), folder(std::nullopt), into(answers, 1));
  settle();
  GatedQueue second;
  auto gated =
      ShootingContainerSizeCache::make(dir / "disk2", second.queue, [](const fs::path&) { return Bytes(7); });
  gated->resolve(id, token(2), folder(std::nullopt), into(answers, 2));  // fails
  gated->resolve(id, token(3), folder(), into(answers, 3));              // waits, then measured
  gated->resolve(id, token(2), folder(std::nullopt), into(answers, 4));  // waits for the same failure
  second.open();
  ASSERT_TRUE(test::runMainUntil([&] { return answers.size() == 4; }));
  EXPECT_EQ(answers[1], (std::pair<int, Bytes>{2, std::nullopt}));
  EXPECT_EQ(answers[2], (std::pair<int, Bytes>{4, std::nullopt}));
  EXPECT_EQ(answers[3], (std::pair<int, Bytes>{3, 7}));
}

TEST_F(ShootingContainerSizeCacheTest, DiskFilesSurviveARelaunchAndMustMatchEveryField) {
  std::vector<std::pair<int, Bytes>> answers;
  cache->resolve(id, token(1), folder(), into(answers, 1));
  settle();
  const fs::path file = cache->diskFile(id);
  EXPECT_EQ(file.filename(), id.string() + ".json");

  struct Case {
    const char* what;
    std::string content;
    bool used;
  };
  const Case cases[] = {
      {"as written", *FileSystem::readTextFile(file), true},
      {"extra members",
       R"({"x":1,"bytes":100,"token":{"updatedAtMillis":1,"photos":1,"livePhotos":0,"videos":0,"groups":0,)"
       R"("containerPath":"/c","y":[]}})",
       true},
      {"another path",
       R"({"bytes":100,"token":{"updatedAtMillis":1,"photos":1,"livePhotos":0,"videos":0,"groups":0,)"
       R"("containerPath":"/d"}})",
       false},
      {"no groups",
       R"({"bytes":100,"token":{"updatedAtMillis":1,"photos":1,"livePhotos":0,"videos":0,"containerPath":"/c"}})",
       false},
      {"broken", "{", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(FileSystem::writeAtomically(file, std::string_view(c.content)));
    GatedQueue relaunch;
    std::atomic<int> walks{0};
    auto again = ShootingContainerSizeCache::make(dir / "disk", relaunch.queue, [&walks](const fs::path&) {
      ++walks;
      return Bytes(555);
    });
    Bytes answer;
    bool answered = false;
    again->resolve(id, token(1), folder(), [&](Bytes b) {
      answer = b;
      answered = true;
    });
    relaunch.open();
    ASSERT_TRUE(test::runMainUntil([&] { return answered; })) << c.what;
    EXPECT_EQ(answer, c.used ? 100 : 555) << c.what;
    EXPECT_EQ(walks, c.used ? 0 : 1) << c.what;
    if (!c.used) {
      EXPECT_NE(FileSystem::readTextFile(file)->find("555"), std::string::npos) << c.what;
    }
  }
}

TEST_F(ShootingContainerSizeCacheTest, SlotEmptiesOnANewTokenKeepsOnTheSameAndIgnoresOldAnswers) {
  std::optional<fs::path> container = fs::path("/c");
  auto slot = ShootingRowSizeSlot::make(*cache, [&](const UUID&) { return container; });
  const Date t1 = Date::fromSecondsSince1970(1);
  slot->refresh(id, t1, 3, 0, 0, 0);
  gate.open();
  ASSERT_TRUE(test::runMainUntil([&] { return slot->bytes->has_value(); }));
  EXPECT_EQ(*slot->bytes, 100);

  // Another row of the same shooting with a newer token replaces the remembered size; refreshing the
  // first slot with its unchanged token keeps showing its size until the new answer.
  auto newer = ShootingRowSizeSlot::make(*cache, [&](const UUID&) { return container; });
  measured = 200;
  newer->refresh(id, Date::fromSecondsSince1970(2), 3, 0, 0, 0);
  EXPECT_EQ(*newer->bytes, std::nullopt);  // a new token shows nothing at once
  ASSERT_TRUE(test::runMainUntil([&] { return newer->bytes->has_value(); }));
  measured = 150;
  slot->refresh(id, t1, 3, 0, 0, 0);
  EXPECT_EQ(*slot->bytes, 100);
  ASSERT_TRUE(test::runMainUntil([&] { return *slot->bytes == 150; }));

  // A token change while its lookup is pending empties at once, and the old answer is not taken.
  std::vector<std::optional<std::int64_t>> shown;
  auto watch = slot->bytes.subscribe([&](const Bytes& b) { shown.push_back(b); }, {.skipFirst = true});
  slot->refresh(id, Date::fromSecondsSince1970(3), 3, 0, 0, 0);
  slot->refresh(id, Date::fromSecondsSince1970(4), 3, 0, 0, 0);
  ASSERT_TRUE(test::runMainUntil([&] { return slot->bytes->has_value(); }));
  EXPECT_EQ(shown, (std::vector<Bytes>{std::nullopt, 150}));
  EXPECT_EQ(slot->token()->updatedAtMillis, 4000);

  // An answer for a slot that is gone changes nothing.
  GatedQueue late;
  auto lateCache =
      ShootingContainerSizeCache::make(dir / "late", late.queue, [](const fs::path&) { return Bytes(1); });
  auto gone = ShootingRowSizeSlot::make(*lateCache, [&](const UUID&) { return container; });
  gone->refresh(id, t1, 3, 0, 0, 0);
  gone.reset();
  late.open();
  test::flush(late.queue);
  MainQueue::runUntilIdle();
  EXPECT_EQ(lateCache->cachedBytesAnyContainer(id, token(1000)), std::nullopt);  // photos 3, not 1
}

TEST(ShootingContainerSizeToken, MillisRoundHalfAwayAndStillsNeverNegative) {
  EXPECT_EQ(ShootingContainerSizeToken::make(Date::fromSecondsSince1970(1.0005), -2, 1, 2, 3, "/p")
                ->updatedAtMillis,
            1001);
  EXPECT_EQ(ShootingContainerSizeToken::make(Date::fromSecondsSince1970(-1.0005), -2, 1, 2, 3, "/p")
                ->updatedAtMillis,
            -1001);
  EXPECT_EQ(ShootingContainerSizeToken::make(Date::fromSecondsSince1970(0), -2, 1, 2, 3, "/p")->photos, 0);
  EXPECT_EQ(ShootingContainerSizeToken::make(Date::fromSecondsSince1970(1e300), 0, 0, 0, 0, ""),
            std::nullopt);
}

TEST(ShootingRowSizeSlot, SizeIdentity) {
  ShootingsOverviewRow row;
  row.id = *UUID::parse("11111111-2222-3333-4444-555555555555");
  row.contentUpdatedAt = Date::fromSecondsSinceReferenceDate(700000000.25);
  row.photoCount = 7;
  row.livePhotoCount = 2;
  row.videoCount = 1;
  row.liveGroupCount = 3;
  row.liveStorageCompact = "Pictures · Shoot";
  row.liveStorageUnavailable = true;
  EXPECT_EQ(ShootingRowSizeSlot::sizeIdentity(row),
            "11111111-2222-3333-4444-555555555555|700000000.25|7|2|1|3|Pictures · Shoot|1");
  row.contentUpdatedAt = Date::fromSecondsSinceReferenceDate(700000000.0);
  EXPECT_EQ(ShootingRowSizeSlot::sizeIdentity(row),
            "11111111-2222-3333-4444-555555555555|700000000|7|2|1|3|Pictures · Shoot|1")
      << "written out, not as an exponent";
}

TEST(ShootingContainerSizeMeasure, RegularFilesOnlyHiddenIncludedLinksCountNothing) {
  test::TempDir dir{"size-measure"};
  const fs::path c = dir / "container";
  writeBytes(c / "Originals" / "a.jpg", 1000);
  writeBytes(c / ".hidden", 10);
  writeBytes(c / "Thumbnails" / "deep" / "b.jpg", 5);
  writeBytes(c / "Package.bundle" / "inner", 7);  // no folder is a package here: counted
  writeBytes(dir / "big" / "huge", 100000);
  fs::create_directories(c / "empty");
  fs::create_directory_symlink(dir / "big", c / "linked-folder");
  fs::create_symlink(dir / "big" / "huge", c / "linked-file");
  fs::create_directory_symlink(c, c / "loop");

  DispatchQueue queue = DispatchQueue::serial("app.kelmora.test.measure");
  const auto measure = [&](const fs::path& p) {
    std::promise<Bytes> result;
    queue.async([&] { result.set_value(ShootingContainerSizeMeasure::bytes(p)); });
    return result.get_future().get();
  };
  EXPECT_EQ(measure(c), 1022);
  EXPECT_EQ(measure(c / "empty"), 0);
  EXPECT_EQ(measure(c / "linked-folder"), 100000);  // the container itself may be reached through a link
  EXPECT_EQ(measure(c / ".hidden"), std::nullopt);
  EXPECT_EQ(measure(dir / "missing"), std::nullopt);
  EXPECT_EQ(ShootingContainerSizeMeasure::bytes(c), std::nullopt);  // never on the main thread
}

// The row of a shooting measured while an import copies into it; the process is stopped there (its
// staging copies and run marker stay), and the next start removes the copies without changing the
// shooting, so its token stays what it was.
TEST(ShootingContainerSizeAcrossARestart, ACopyRunsStagingCopiesMeasuredDuringTheRunLeaveNoSizeBehind) {
  test::TempDir dir{"size-restart"};
  const fs::path library = dir / "Library";
  const LiveShootingSession seed = test::makeShooting("Wedding", 1'000);
  const fs::path container = test::placeShooting(library, seed);
  const fs::path originals = container / "Originals";
  writeBytes(originals / "IMG_0001.JPG", 4'000);

  DispatchQueue queue = DispatchQueue::serial("app.kelmora.test.size-restart");
  std::atomic<int> walks{0};
  // The process-wide cache of one run of the application, over the same disk files.
  auto processCache = [&] {
    return ShootingContainerSizeCache::make(dir / "sizes", queue, [&walks](const fs::path& folder) {
      ++walks;
      return ShootingContainerSizeMeasure::bytes(folder);
    });
  };
  auto shownSize = [&](LiveShootingStore& store, ShootingContainerSizeCache& cache) -> Bytes {
    auto slot = ShootingRowSizeSlot::make(
        cache, [&store](const UUID& id) { return store.places().shootingContainerURL(id); });
    const auto session = store.session(seed.sessionID);
    if (!session) return std::nullopt;
    slot->refresh(seed.sessionID, session->updatedAt, 0, 0, 0, 0);
    test::flush(queue);
    MainQueue::runUntilIdle();
    return slot->bytes.value();
  };
  auto measuredNow = [&] {
    std::promise<Bytes> result;
    queue.async([&] { result.set_value(ShootingContainerSizeMeasure::bytes(container)); });
    return result.get_future().get();
  };

  Bytes beforeTheRun;
  {
    LiveShootingStore store({library, std::nullopt});
    test::flush(ShootingThumbnailStore::queue());
    beforeTheRun = measuredNow();
    ASSERT_TRUE(beforeTheRun);
    // The run has made its marker and copies its next batch; the row is measured meanwhile.
    ASSERT_TRUE(FileSystem::createExclusive(originals / ShootingCopyBatch::kRunMarker, 0600));
    writeBytes(originals / ".importing-IMG_0002.JPG", 3'000);
    auto cache = processCache();
    EXPECT_EQ(shownSize(store, *cache), *beforeTheRun + 3'000) << "what is on disk during the run";
  }

  LiveShootingStore store({library, std::nullopt});
  test::flush(ShootingThumbnailStore::queue());
  ASSERT_FALSE(fs::exists(originals / ".importing-IMG_0002.JPG")) << "the start removes the copies";
  ASSERT_EQ(measuredNow(), beforeTheRun);
  auto cache = processCache();
  EXPECT_EQ(shownSize(store, *cache), beforeTheRun);

  // A size measured with no run in the shooting is kept for the next start, which walks nothing.
  walks = 0;
  auto again = processCache();
  EXPECT_EQ(shownSize(store, *again), beforeTheRun);
  EXPECT_EQ(walks.load(), 0);
}

}  // namespace
}  // namespace kelmora
