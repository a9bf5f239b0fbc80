// Guards the zoom detail cache: a detail of another edit handed out shows stale pixels, and a cache
// whose ledger records outlive its entries makes the soft budget chase memory that is already free.

#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"

namespace kelmora {
namespace {

// Exercises the two in-memory image caches and the proxy maker with zero-filled bitmaps, whose row
// stride is the width times four bytes. The zoom detail tests share process-wide state, the static
// cache and the shared ledger, so their fixture clears both around each test. They store details
// under "photo|..." keys and then compare what the cache still holds with what the ledger still
// records. The screen proxy cache test stands outside that fixture and empties its own cache at
// both ends. The proxy maker tests check sizes and averaged pixels directly.
ImageBitmapRef bitmap(std::int32_t w, std::int32_t h) {
  return *ImageBitmap::fromPremultipliedBGRA(w, h, static_cast<std::size_t>(w) * 4,
                                             std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4),
                                             {}, false);
}

class ShootingZoomDetailCacheTest : public ::testing::Test {
 protected:
  // The cache is emptied before the ledger is reset, so whatever the removals write to the ledger
  // is wiped too. The eviction test counts on this: it expects an eviction count of exactly 1.
  void SetUp() override {
    ShootingZoomDetailCache::removeAll();
    ShootingImageResourceLedger::shared().resetForTests();
  }
  void TearDown() override { SetUp(); }
};

TEST_F(ShootingZoomDetailCacheTest, StoreRegistersTheDetailInTheLedger) {
  const auto detail = bitmap(6000, 4000);
  // The stored tag has a leading "none|" that the lookup below leaves out, and the detail is still
  // found. The refused lookup also ends in "r0|dev0", so sharing that tail alone is not enough for
  // a match.
  ShootingZoomDetailCache::store(detail, "A|r|e6000", "none|asShot|r0|dev0");
  const auto record = ShootingImageResourceLedger::shared().record("zoomCache:A|r|e6000");
  ASSERT_TRUE(record);
  // Four bytes a pixel: 6000 x 4000 x 4 = 96,000,000.
  EXPECT_EQ(record->estimatedBytes, 96'000'000);
  // The photo is the part of the key before the first "|".
  EXPECT_EQ(record->photoID, "A");
  EXPECT_EQ(record->bufferIdentity, detail->id());
  EXPECT_EQ(ShootingZoomDetailCache::image("A|r|e6000", std::string("asShot|r0|dev0")), detail);
  EXPECT_EQ(ShootingZoomDetailCache::image("A|r|e6000", std::string("manual|5000|0|r0|dev0")), std::nullopt);
  EXPECT_EQ(ShootingZoomDetailCache::knownKeys().size(), 1u);  // a refused lookup leaves it in place
}

TEST_F(ShootingZoomDetailCacheTest, AFifthEntryEvictsOneAndMarksItsRecord) {
  for (int i = 0; i < 5; ++i)
    ShootingZoomDetailCache::store(bitmap(100, 100), fmt::format("P{}|r|e1", i), "t");
  EXPECT_EQ(ShootingZoomDetailCache::knownKeys().size(), 4u);
  // Nothing is looked up between the stores, so P0 is both the first stored and the least recently
  // used entry.
  EXPECT_FALSE(ShootingZoomDetailCache::knownKeys().contains("P0|r|e1"));
  EXPECT_EQ(ShootingImageResourceLedger::shared().record("zoomCache:P0|r|e1"), std::nullopt);
  EXPECT_EQ(ShootingImageResourceLedger::shared().snapshot(0).evictionCount, 1);
  EXPECT_EQ(ShootingImageResourceLedger::shared().allRecords().size(), 4u);
}

TEST_F(ShootingZoomDetailCacheTest, RemovalsByPhotoAndAll) {
  // Removing "A" has to match the whole key or the key up to a "|". A bare prefix match would take
  // "AB|1", another photo's entry, as well.
  for (const char* key : {"A", "A|1", "AB|1"}) ShootingZoomDetailCache::store(bitmap(10, 10), key, "t");
  ShootingZoomDetailCache::removeEntries("A");
  EXPECT_EQ(ShootingZoomDetailCache::knownKeys(), (std::set<std::string>{"AB|1"}));
  EXPECT_EQ(ShootingImageResourceLedger::shared().allRecords().size(), 1u);
  ShootingZoomDetailCache::removeAll();
  EXPECT_TRUE(ShootingImageResourceLedger::shared().allRecords().empty());
  EXPECT_EQ(ShootingZoomDetailCache::totalCost(), 0);
}

TEST(ShootingScreenProxyCacheTest, KeysOnTheSourceIdentityAndKeepsSix) {
  ShootingScreenProxyCache::removeAll();
  const auto source = bitmap(8, 8);
  const auto twin = bitmap(8, 8);  // the same pixels, another bitmap
  const auto proxy = bitmap(4, 4);
  ShootingScreenProxyCache::store(proxy, *source, 3200);
  EXPECT_EQ(ShootingScreenProxyCache::key(*source, 3200), fmt::format("{}|3200", source->id()));
  EXPECT_EQ(ShootingScreenProxyCache::cached(*source, 3200), proxy);
  EXPECT_EQ(ShootingScreenProxyCache::cached(*twin, 3200), std::nullopt);
  EXPECT_EQ(ShootingScreenProxyCache::cached(*source, 512), std::nullopt);
  std::vector<ImageBitmapRef> sources;
  // With the first source this makes seven stores, one more than the cache keeps. The first source
  // was also last looked up before these, so it is the one to go.
  for (int i = 0; i < 6; ++i) {
    sources.push_back(bitmap(8, 8));
    ShootingScreenProxyCache::store(bitmap(4, 4), *sources.back(), 3200);
  }
  EXPECT_EQ(ShootingScreenProxyCache::count(), 6u);
  EXPECT_EQ(ShootingScreenProxyCache::cached(*source, 3200), std::nullopt);  // the oldest went
  ShootingScreenProxyCache::removeAll();
}

TEST(ShootingScreenProxyMakerTest, ProxySizesAndTheSmallSourceItself) {
  // The longer side, 3000, is already within 3200, so the very same bitmap comes back instead of a
  // copy.
  const auto small = bitmap(3000, 2000);
  EXPECT_EQ(ShootingScreenProxyMaker::makeScreenProxyCGImage(small, 3200), small);
  // The longer side is brought to 3200 and the other follows in proportion: 3000 x 3200 / 7000 =
  // 1371.4, which gives 1371.
  const auto big = bitmap(7000, 3000);
  const auto proxy = ShootingScreenProxyMaker::makeScreenProxyCGImage(big, 3200);
  EXPECT_EQ(proxy->width(), 3200);
  EXPECT_EQ(proxy->height(), 1371);
  // Odd sides round up when halved, so the last column and row are kept: 5 becomes 3 and 3 becomes
  // 2.
  const auto halved = ShootingScreenProxyMaker::halve(*bitmap(5, 3));
  EXPECT_EQ(halved->width(), 3);
  EXPECT_EQ(halved->height(), 2);
  // A 3 x 1 row: the first pair is averaged, the odd last pixel stands alone.
  std::vector<std::uint8_t> row{0, 0, 0, 255, 200, 100, 50, 255, 40, 80, 120, 255};
  // Each channel of the pair is averaged by itself: (0 + 200) / 2 = 100, (0 + 100) / 2 = 50, (0 +
  // 50) / 2 = 25, and alpha stays 255.
  const auto odd =
      ShootingScreenProxyMaker::halve(**ImageBitmap::fromPremultipliedBGRA(3, 1, 12, row, {}, false));
  EXPECT_EQ(std::vector<std::uint8_t>(odd->pixels().begin(), odd->pixels().end()),
            (std::vector<std::uint8_t>{100, 50, 25, 255, 40, 80, 120, 255}));
}

}  // namespace
}  // namespace kelmora
