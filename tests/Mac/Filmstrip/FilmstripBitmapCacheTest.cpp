// Guards against a filmstrip bitmap cache that grows past 400 bitmaps or 80 MiB, charges the shown size
// instead of the source pixels, or drops the recently used bitmap before an older one.
#include "Mac/Filmstrip/FilmstripBitmapCache.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

namespace kelmora {
namespace {

ShootingDisplayImage image(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0xFF);
  auto bitmap = ImageBitmap::fromPremultipliedBGRA(width, height, static_cast<std::size_t>(width) * 4,
                                                   std::move(pixels), {}, false);
  return ShootingDisplayGeometry::displayImage(*bitmap, nullptr, std::nullopt);
}

TEST(FilmstripBitmapCacheTest, CostIsTheSourcePixelsTimesFourAtLeastOne) {
  const auto shown = image(36, 24);
  EXPECT_EQ(FilmstripBitmapCache::cost(shown), 36 * 24 * 4);
  ShootingDisplayImage proxy = shown;
  proxy.sourcePixelSize = ShootingDisplaySize{4032, 3024};
  EXPECT_EQ(FilmstripBitmapCache::cost(proxy), 4032LL * 3024 * 4);
  EXPECT_EQ(FilmstripBitmapCache::cost(ShootingDisplayImage{}), 1);
}

TEST(FilmstripBitmapCacheTest, StaysWithinFourHundredEntriesLeastRecentlyUsedFirst) {
  FilmstripBitmapCache cache;
  const auto small = image(2, 2);
  for (int i = 0; i < 400; ++i) cache.set(fmt::format("p{}", i), small);
  ASSERT_TRUE(cache.get("p0"));  // now the most recently used
  cache.set("p400", small);
  EXPECT_EQ(cache.count(), 400u);
  EXPECT_TRUE(cache.contains("p0"));
  EXPECT_FALSE(cache.contains("p1"));
  EXPECT_TRUE(cache.contains("p400"));
}

TEST(FilmstripBitmapCacheTest, StaysWithinEightyMebibytesOfSourcePixels) {
  FilmstripBitmapCache cache;
  auto big = image(8, 8);
  big.sourcePixelSize = ShootingDisplaySize{3000, 2000};  // 24,000,000 bytes each
  for (int i = 0; i < 4; ++i) cache.set(fmt::format("p{}", i), big);
  EXPECT_EQ(cache.count(), 3u);
  EXPECT_EQ(cache.totalCost(), 72'000'000);
  EXPECT_LE(cache.totalCost(), FilmstripRenderPolicy::bitmapCacheByteLimit);
  EXPECT_FALSE(cache.contains("p0"));
  cache.removeAll();
  EXPECT_EQ(cache.count(), 0u);
}

}  // namespace
}  // namespace kelmora
