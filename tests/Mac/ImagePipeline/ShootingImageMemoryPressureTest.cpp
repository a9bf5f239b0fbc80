// Guards the pressure steps on the process-wide image caches: shedding a protected photo blanks the
// viewer, shedding too little lets the process be killed, and the ledger must say what went and why.

#include "Mac/ImagePipeline/ShootingImageMemoryPressure.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"
#include "Platform/Log/LogSettings.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

namespace P = ShootingImageMemoryPressure;
using K = ShootingImageResourceKind;

ImageBitmapRef bitmap(std::int32_t w, std::int32_t h) {
  return *ImageBitmap::fromPremultipliedBGRA(w, h, static_cast<std::size_t>(w) * 4,
                                             std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4),
                                             {}, false);
}

std::size_t linesWith(const test::LogCapture& capture, std::string_view fragment) {
  std::size_t n = 0;
  for (const auto& line : capture.lines()) n += line.text.find(fragment) != std::string::npos;
  return n;
}

class ShootingImageMemoryPressureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogSettings::setMinimumLevel(LogLevel::debug);
    clear();
    // Ten unprotected fit bitmaps and the selected and compared photos'.
    for (int i = 0; i < 10; ++i)
      ShootingFitDisplayCache::store(bitmap(16, 16), fmt::format("p{}", i), "t", 1, 1, {});
    ShootingFitDisplayCache::store(bitmap(16, 16), "selected", "t", 1, 1, {});
    ShootingFitDisplayCache::store(bitmap(16, 16), "compared", "t", 1, 1, {});
    for (int i = 0; i < 3; ++i)
      ShootingZoomDetailCache::store(bitmap(16, 16), fmt::format("z{}|r|e16", i), "t");
    // RAW develop results of 300 MB each, held by no cache of this issue: 1.5 GB against 1,120 MiB.
    for (int i = 0; i < 5; ++i) {
      ShootingImageResourceLedger::shared().registerResource(
          ShootingImageResourceRecord::make(fmt::format("raw:k{}", i), fmt::format("r{}", i),
                                            K::rawDevelopCache, ShootingImageResourceRetention::reusable, 1,
                                            1, 300'000'000, "", "raw", 0, i, true, std::nullopt),
          false);
    }
  }
  void TearDown() override {
    clear();
    LogSettings::setMinimumLevel(LogLevel::info);
  }
  static void clear() {
    ShootingFitDisplayCache::removeAll();
    ShootingZoomDetailCache::removeAll();
    ShootingImageResourceLedger::shared().resetForTests();
    ShootingImageResourceManager::shared().resetForTests();
    P::setCandidateEvictor(K::rawDevelopCache, {});
    P::setRawDevelopCacheEmptier({});
  }
  const std::set<std::string> protect{"selected", "compared"};
};

TEST_F(ShootingImageMemoryPressureTest, InjectedWarningShedsZoomFitAndBudgetCandidates) {
  std::vector<std::string> rawEvicted;
  P::setCandidateEvictor(K::rawDevelopCache, {[&](const ShootingImageResourceEvictionCandidate& c) {
                                                rawEvicted.push_back(c.id);
                                                return true;
                                              },
                                              "rawCacheRemoveKey"});
  test::LogCapture capture;
  auto source = MemoryPressureSource::start(
      [&](MemoryPressureEvent event) { P::handle(event, protect, std::string("selected")); },
      {.interval = std::chrono::hours(1), .reader = [] { return MemoryPressureReading{}; }});
  source->inject(MemoryPressureEvent::of(MemoryPressureLevel::warning));
  ASSERT_TRUE(test::runMainUntil([&] { return capture.contains("phase=pressureWarning"); }));

  EXPECT_TRUE(ShootingZoomDetailCache::knownKeys().empty());
  EXPECT_EQ(ShootingFitDisplayCache::debugCostLedger().first,
            8);  // 6 unprotected kept, and the two protected
  for (const char* gone : {"p0", "p1", "p2", "p3"})
    EXPECT_FALSE(ShootingFitDisplayCache::containsEntryWithoutTouching(gone, "t"));
  EXPECT_TRUE(ShootingFitDisplayCache::containsEntryWithoutTouching("selected", "t"));
  EXPECT_TRUE(ShootingFitDisplayCache::containsEntryWithoutTouching("compared", "t"));
  // 1.5 GB against 1,120 MiB: the two least recently used RAW results go.
  EXPECT_EQ(rawEvicted, (std::vector<std::string>{"raw:k0", "raw:k1"}));

  EXPECT_EQ(linesWith(capture, "IMAGE_RESOURCE_PRESSURE level=warning candidates=5 protect=2"), 1u);
  EXPECT_EQ(linesWith(capture, "IMAGE_RESOURCE_RETAINED skipEvict=0 id=raw:k"), 2u);
  EXPECT_EQ(linesWith(capture,
                      "IMAGE_RESOURCE_EVICT id=raw:k0 photo=r0 kind=rawDevelopCache bytes≈300000000 "
                      "reason=rawCacheRemoveKey"),
            1u);
  EXPECT_EQ(linesWith(capture, "IMAGE_RESOURCE_SNAPSHOT phase=softBudgetEvict"), 1u);
  EXPECT_EQ(linesWith(capture, "IMAGE_RESOURCE_SNAPSHOT phase=pressureWarning controlledMB≈858.3"), 1u);
  EXPECT_EQ(linesWith(capture, "IMAGE_RESOURCE_BUDGET phase=pressureWarning"), 1u);
}

TEST_F(ShootingImageMemoryPressureTest, CriticalEmptiesZoomFitAndTheRawCache) {
  int emptied = 0;
  P::setRawDevelopCacheEmptier([&] { ++emptied; });
  test::LogCapture capture;
  P::handle({false, true, true}, protect, std::string("selected"));
  EXPECT_EQ(emptied, 1);
  EXPECT_EQ(ShootingFitDisplayCache::debugCostLedger().first, 0);
  EXPECT_TRUE(ShootingZoomDetailCache::knownKeys().empty());
  // Warning steps first, then the critical ones; the level logged is the highest.
  EXPECT_EQ(linesWith(capture, "IMAGE_RESOURCE_PRESSURE level=critical"), 1u);
  EXPECT_EQ(linesWith(capture, "phase=pressureWarning"), 2u);  // SNAPSHOT and BUDGET
  EXPECT_EQ(linesWith(capture, "phase=pressureCritical"), 2u);
  // No holder for RAW results: the soft budget skipped them and they stay in the ledger.
  EXPECT_EQ(ShootingImageResourceLedger::shared().allRecords().size(), 5u);
}

TEST_F(ShootingImageMemoryPressureTest, SoftBudgetEvictsAtMostSixAndSparesProtectedPhotos) {
  clear();
  // Twenty results of 100 MB: 2 GB against 1,120 MiB wants nine of them gone.
  for (int i = 0; i < 20; ++i) {
    ShootingImageResourceLedger::shared().registerResource(
        ShootingImageResourceRecord::make(
            fmt::format("raw:k{}", i), i == 0 ? "selected" : fmt::format("r{}", i), K::rawDevelopCache,
            ShootingImageResourceRetention::reusable, 1, 1, 100'000'000, "", "raw", 0, i, true, std::nullopt),
        false);
  }
  ShootingImageResourceManager::shared().notePhotoSelected(std::string("r1"));
  int calls = 0;
  P::setCandidateEvictor(K::rawDevelopCache, {[&](const ShootingImageResourceEvictionCandidate& c) {
                                                ++calls;
                                                EXPECT_NE(c.photoID, "selected");
                                                EXPECT_NE(c.photoID, "r1");  // a recent selection
                                                return true;
                                              },
                                              "rawCacheRemoveKey"});
  EXPECT_EQ(P::applySoftResourceBudgetIfNeeded(std::string("selected"), {}), 6);
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(P::applySoftResourceBudgetIfNeeded(std::string("selected"), {}),
            3);  // the rest waits for the next call
  EXPECT_EQ(P::applySoftResourceBudgetIfNeeded(std::string("selected"), {}),
            0);  // 11 x 100 MB is within budget
}

}  // namespace
}  // namespace kelmora
