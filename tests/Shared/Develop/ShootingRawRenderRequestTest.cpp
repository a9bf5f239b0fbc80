// Guards the RAW render request and its cache keys: a wrong key lets two different renders share a
// cached result, or keeps equal ones from sharing.
#include "Shared/Develop/ShootingRawRenderRequest.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelmora {
namespace {

const ShootingWhiteBalance kAsShot{};

// The file name alone decides whether a request exists, and an unsuitable name gives an empty
// result. The bare name "raw" is refused because it has no extension, so the word itself does not
// count.
TEST(ShootingRawRenderRequest, MakeOnlyForRawFilesAndNormalises) {
  EXPECT_FALSE(ShootingRawRenderRequest::make("IMG_1.HEIC", kAsShot, 3200, false, false, {}));
  EXPECT_FALSE(ShootingRawRenderRequest::make("raw", kAsShot, 3200, false, false, {}));

  const auto asShot = ShootingRawRenderRequest::make("DSC_1.NEF", kAsShot, 3200, true, false, {});
  ASSERT_TRUE(asShot);
  // An as-shot balance leaves the file's own neutral in place, so only a manual balance makes
  // overridesNeutral true.
  EXPECT_FALSE(asShot->overridesNeutral());
  EXPECT_EQ(asShot->maxPixel, 3200);
  EXPECT_TRUE(asShot->draft);

  const auto manual =
      ShootingRawRenderRequest::make("a.dng", ShootingWhiteBalance::manual(5500, -12.5), 0, false, true, {});
  ASSERT_TRUE(manual);
  EXPECT_TRUE(manual->overridesNeutral());
  EXPECT_EQ(std::get<ShootingRawRenderRequest::Manual>(manual->neutral),
            (ShootingRawRenderRequest::Manual{5500, -12.5}));

  // A manual balance out of range is clamped before it reaches the decoder or a key.
  ShootingWhiteBalance wild{ShootingWhiteBalance::Mode::manual, 1e9, std::nullopt};
  // The wild balance has a temperature of 1e9 and no tint. The expected temperature comes from
  // normalized(), so this check follows the limits if they ever change.
  const auto clamped = ShootingRawRenderRequest::make("a.cr3", wild, 100, false, false, {});
  ASSERT_TRUE(clamped);
  EXPECT_EQ(std::get<ShootingRawRenderRequest::Manual>(clamped->neutral).temperatureKelvin,
            wild.normalized().temperatureKelvin);
}

// Settings that normalise to nothing must behave like no settings at all. The NaN exposure is
// discarded, develop stays empty and the token is "dev0", which adds nothing to the key; the full
// key then equals the white-balance key and both renders share one cached result.
TEST(ShootingRawRenderRequest, DevelopThatNormalisesToIdentityIsDropped) {
  ShootingDevelopSettings tiny;
  tiny.exposure = std::nan("");
  const auto none = ShootingRawRenderRequest::make("a.arw", kAsShot, 3200, false, false, tiny);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->develop);
  EXPECT_EQ(none->developCacheToken, "dev0");
  EXPECT_EQ(none->cacheKey("F"), none->whiteBalanceCacheKey("F"));

  ShootingDevelopSettings bright;
  bright.exposure = 9;  // clamped to the range
  // The stored settings, the token and the key are all taken from the normalised form, so an
  // exposure of 9 and one at the upper limit lead to the same cache entry.
  const auto some = ShootingRawRenderRequest::make("a.arw", kAsShot, 3200, false, false, bright);
  ASSERT_TRUE(some && some->develop);
  EXPECT_EQ(some->develop, bright.normalized());
  EXPECT_EQ(some->developCacheToken, bright.normalized().cacheToken());
  EXPECT_EQ(some->cacheKey("F"), "F|asShot|px3200|d0|" + bright.normalized().cacheToken());
}

TEST(ShootingRawRenderRequest, Keys) {
  using Manual = ShootingRawRenderRequest::Manual;
  struct Case {
    ShootingRawRenderRequest::Neutral neutral;
    int maxPixel;
    bool draft;
    bool native;
    std::string token;
    const char* whiteBalanceKey;
    const char* cacheKey;
  };
  // Both "dev0" and an empty token add no suffix, while "e1" is appended to the full key but not
  // to the white-balance key. At native resolution the word "native" replaces the pixel size, so
  // the 3200 in the last case leaves no trace.
  const Case cases[] = {
      {Manual{5500, -12.5}, 3200, false, false, "dev0", "F|manual|5500|-13|px3200|d0",
       "F|manual|5500|-13|px3200|d0"},
      {Manual{5499.5, 0.5}, 3200, false, false, "", "F|manual|5500|1|px3200|d0", "F|manual|5500|1|px3200|d0"},
      {Manual{3000, -0.5}, 3200, true, false, "e1", "F|manual|3000|-1|px3200|d1",
       "F|manual|3000|-1|px3200|d1|e1"},
      {ShootingRawRenderRequest::FileDefault{}, 3200, true, true, "dev0", "F|asShot|native|d1",
       "F|asShot|native|d1"},
  };
  for (const auto& c : cases) {
    // The fields are set directly, without make, so that a token such as "e1" can be tried without
    // settings that would produce it.
    ShootingRawRenderRequest r;
    r.neutral = c.neutral;
    r.maxPixel = c.maxPixel;
    r.draft = c.draft;
    r.nativeResolution = c.native;
    r.developCacheToken = c.token;
    EXPECT_EQ(r.whiteBalanceCacheKey("F"), c.whiteBalanceKey);
    EXPECT_EQ(r.cacheKey("F"), c.cacheKey);
  }
}

}  // namespace
}  // namespace kelmora
