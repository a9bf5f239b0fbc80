// Guards the vectorisable curves of the per-pixel passes against drifting from the exact functions
// they stand in for (a wrong coefficient shows as a tint or a banding in every developed photo), against
// losing the sign or the extension past 1, and against inputs at the ends of their range (0, huge
// exposures) turning into NaN or infinity.
#include "Platform/ImageProcessing/PixelMath.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/ImageProcessing/SrgbTransfer.hpp"

namespace kelmora {
namespace {

TEST(PixelMathTest, TheCurvesFollowTheExactOnesAcrossAPhotosRange) {
  double worstEncode = 0, worstDecode = 0, worstExp2 = 0;
  for (double v = 1e-6; v < 64.0; v *= 1.0007) {
    for (const double sign : {1.0, -1.0}) {
      const float x = static_cast<float>(sign * v);
      const double encoded = SrgbTransfer::toEncoded(x);
      const double decoded = SrgbTransfer::toLinear(x);
      worstEncode = std::max(worstEncode, std::fabs(PixelMath::toEncoded(x) - encoded) / std::fabs(encoded));
      worstDecode = std::max(worstDecode, std::fabs(PixelMath::toLinear(x) - decoded) / std::fabs(decoded));
    }
  }
  for (double y = -40; y <= 40; y += 0.0013) {
    worstExp2 = std::max(
        worstExp2, std::fabs(PixelMath::exp2Limited(static_cast<float>(y)) - std::exp2(y)) / std::exp2(y));
  }
  EXPECT_LT(worstEncode, 2e-6);
  EXPECT_LT(worstDecode, 2e-6);
  EXPECT_LT(worstExp2, 2e-6);
}

TEST(PixelMathTest, EndsOfTheRangeStayFinite) {
  const struct {
    float in;
    float encoded;
  } cases[] = {{0.0f, 0.0f}, {-0.0f, 0.0f}, {1.0f, 1.0f}, {0.0031308f, 0.04045f}, {1e-30f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_NEAR(PixelMath::toEncoded(c.in), c.encoded, 1e-5f);
    EXPECT_NEAR(PixelMath::toLinear(c.encoded), std::fabs(c.in) < 1e-20f ? 0.0f : c.in, 1e-5f);
  }
  EXPECT_TRUE(std::isfinite(PixelMath::toEncoded(1e30f)));
  EXPECT_TRUE(std::isfinite(PixelMath::exp2Limited(1e9f)));
  EXPECT_FLOAT_EQ(PixelMath::exp2Limited(1.0f), 2.0f);
  EXPECT_GT(PixelMath::exp2Limited(-1e9f), 0.0f);
}

}  // namespace
}  // namespace kelmora
