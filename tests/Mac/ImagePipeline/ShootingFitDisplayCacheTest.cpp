// Guards the fit display cache: evicting a protected photo blanks the viewer, a cost ledger that drifts
// from the bitmaps either over-fills memory or throws warm fits away, and an edit-token mix-up shows
// the pixels of an old edit.

#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "Mac/ImagePipeline/ShootingCostCache.hpp"

namespace kelmora {
namespace {

ImageBitmapRef bitmap(std::int32_t w, std::int32_t h) {
  return *ImageBitmap::fromPremultipliedBGRA(w, h, static_cast<std::size_t>(w) * 4,
                                             std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4),
                                             {}, false);
}

class ShootingFitDisplayCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ShootingFitDisplayCache::removeAll(); }
  void TearDown() override { ShootingFitDisplayCache::removeAll(); }
  // The largest bitmap the cache takes; nineteen of them fill its budget. One bitmap serves every
  // entry: the cache charges each entry, whatever it shares.
  static const ImageBitmapRef& screen() {
    static const ImageBitmapRef shared = bitmap(3200, 3200);
    return shared;
  }
  static void fill(int count) {
    for (int i = 0; i < count; ++i)
      ShootingFitDisplayCache::store(screen(), fmt::format("f{}", i), "t", 1, 1, {});
  }
};

TEST_F(ShootingFitDisplayCacheTest, StoresOnlyScreenSizedBitmapsWithAKey) {
  using C = ShootingFitDisplayCache;
  EXPECT_EQ(C::cacheKey("p1", "t7"), "p1|t7");
  struct Case {
    std::int32_t w, h;
    std::string photo, token;
    bool stored;
  };
  for (const Case& c : {Case{3200, 2000, "a", "t", true}, Case{3201, 100, "b", "t", false},
                        Case{10, 10, "", "t", false}, Case{10, 10, "c", "", false}}) {
    C::store(bitmap(c.w, c.h), c.photo, c.token, c.w, c.h, {});
    EXPECT_EQ(C::containsEntryWithoutTouching(c.photo, c.token), c.stored) << c.w << c.photo << c.token;
  }
  EXPECT_EQ(C::trackedByteCostWithoutTouching("a", "t"), 3200 * 2000 * 4);
  C::store(nullptr, "z", "t", 1, 1, {});
  EXPECT_FALSE(C::containsEntryWithoutTouching("z", "t"));
  const auto hit = C::cached("a", "t");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->layoutWidth, 3200);
  EXPECT_FALSE(C::cached("a", "other"));
}

TEST_F(ShootingFitDisplayCacheTest, TrimSparesProtectedPhotosAndEvictsByLastAccess) {
  using C = ShootingFitDisplayCache;
  // A (oldest), B, C and sixteen fillers fill the budget; D, stored protecting A, pushes out B.
  C::store(screen(), "A", "t", 1, 1, {});
  C::store(screen(), "B", "t", 1, 1, {});
  C::store(screen(), "C", "t", 1, 1, {});
  fill(16);
  C::store(screen(), "D", "t", 1, 1, {"A"});
  EXPECT_TRUE(C::containsEntryWithoutTouching("A", "t"));
  EXPECT_FALSE(C::containsEntryWithoutTouching("B", "t"));
  EXPECT_TRUE(C::containsEntryWithoutTouching("C", "t"));
  EXPECT_TRUE(C::containsEntryWithoutTouching("D", "t"));
  // A read refreshes the access time: C, read now, outlives the newer first filler at the next trim.
  ASSERT_TRUE(C::cached("C", "t"));
  C::store(screen(), "E", "t", 1, 1, {"A"});
  EXPECT_TRUE(C::containsEntryWithoutTouching("C", "t"));
  EXPECT_FALSE(C::containsEntryWithoutTouching("f0", "t"));
  EXPECT_EQ(C::debugCostLedger(), C::debugBitmapCache());
  EXPECT_LE(C::debugCostLedger().second, C::byteLimit);
}

TEST_F(ShootingFitDisplayCacheTest, TheStoredPhotoKeepsItsOlderEntry) {
  using C = ShootingFitDisplayCache;
  C::store(screen(), "A", "t1", 1, 1, {});
  C::store(screen(), "B", "t", 1, 1, {});
  fill(17);
  C::store(screen(), "A", "t2", 1, 1, {});  // the budget is full: B goes, not A's older entry
  C::store(screen(), "A", "t3", 1, 1, {});
  EXPECT_TRUE(C::containsEntryWithoutTouching("A", "t1"));
  EXPECT_TRUE(C::containsEntryWithoutTouching("A", "t2"));
  EXPECT_FALSE(C::containsEntryWithoutTouching("B", "t"));
  const auto before = C::debugCostLedger().first;
  C::removeEntries("A");
  EXPECT_EQ(C::debugCostLedger().first, before - 3);
  EXPECT_FALSE(C::retainedPhotoIDs().contains("A"));
  C::removeEntries("nobody");
  C::removeEntries("");
  EXPECT_EQ(C::debugCostLedger().first, before - 3);
}

TEST_F(ShootingFitDisplayCacheTest, EvictOldestEntriesRemovesUpToMaxCount) {
  using C = ShootingFitDisplayCache;
  for (int i = 0; i < 10; ++i) C::store(bitmap(10, 10), fmt::format("p{}", i), "t", 1, 1, {});
  C::store(bitmap(10, 10), "protected", "t", 1, 1, {});
  EXPECT_EQ(C::evictOldestEntries(0, {}), 0);
  // Ten unprotected entries keep six after a warning (4) and four after the resume probe (2).
  EXPECT_EQ(C::evictOldestEntries(4, {"protected"}), 4);
  EXPECT_EQ(C::debugCostLedger().first, 7);
  EXPECT_EQ(C::evictOldestEntries(2, {"protected"}), 2);
  EXPECT_FALSE(C::containsEntryWithoutTouching("p5", "t"));
  EXPECT_TRUE(C::containsEntryWithoutTouching("p6", "t"));
  EXPECT_TRUE(C::containsEntryWithoutTouching("protected", "t"));
  C::removeAll();
  EXPECT_EQ(C::debugCostLedger(), (std::pair<std::int64_t, std::int64_t>(0, 0)));
}

TEST(ShootingCostCacheTest, ReportsEveryDepartureOutsideItsLock) {
  using Cache = ShootingCostCache<int>;
  std::vector<std::pair<std::string, Cache::Departure>> seen;
  Cache* self = nullptr;
  Cache cache(100, 2, [&](const std::string& key, const int&, Cache::Departure why) {
    seen.emplace_back(key, why);
    // The handler may call back in: the lock is free.
    EXPECT_EQ(self->contains(key), why == Cache::Departure::replaced);
  });
  self = &cache;
  cache.set("a", 1, 40);
  cache.set("b", 2, 40);
  ASSERT_TRUE(cache.get("a"));  // a is now the most recent
  cache.set("c", 3, 10);        // over the count: b goes
  cache.set("a", 4, 40);        // replaced
  cache.set("huge", 5, 101);    // dropped at once
  cache.remove("c");
  cache.removeAll();
  using D = Cache::Departure;
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, D>>{{"b", D::evicted},
                                                          {"a", D::replaced},
                                                          {"huge", D::evicted},
                                                          {"c", D::removed},
                                                          {"a", D::cleared}}));
  EXPECT_EQ(cache.totalCost(), 0);
}

}  // namespace
}  // namespace kelmora
