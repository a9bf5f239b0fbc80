// Guards the Kelvin/tint mapping that RAW white balance and the as-shot neutral stand on: a white
// point off the Planckian locus, a tint of the wrong sign or scale, or an inverse that does not come
// back to the slider values would show every photo with the wrong colour.
#include "Shared/Develop/ShootingColorTemperature.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelmora {
namespace {

namespace CT = ShootingColorTemperature;

// A typical Bayer sensor's XYZ → camera matrices, a little different under A and D65.
CT::CameraProfile camera() {
  return {{0.7234, -0.1413, -0.0600, -0.3631, 1.1150, 0.2850, -0.0382, 0.1335, 0.6437},
          {0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668},
          2856,
          6504};
}

TEST(ShootingColorTemperatureTest, PlanckianWhitesSitOnTheLocus) {
  const struct {
    double kelvin, x, y;
  } known[] = {{2856, 0.4476, 0.4074}, {5000, 0.3451, 0.3516}, {6504, 0.3135, 0.3237}};
  for (const auto& k : known) {
    const auto c = CT::chromaticity(k.kelvin, 0);
    EXPECT_NEAR(c.x, k.x, 0.0015) << k.kelvin;
    EXPECT_NEAR(c.y, k.y, 0.0015) << k.kelvin;
  }
  // A positive tint is a greener light: its white point lies above the locus (larger y).
  EXPECT_GT(CT::chromaticity(5000, 50).y, CT::chromaticity(5000, 0).y);
}

TEST(ShootingColorTemperatureTest, TemperatureAndTintRoundTripOverTheSliderRange) {
  for (double kelvin = CT::minKelvin; kelvin <= CT::maxKelvin; kelvin += 500) {
    for (double tint = CT::minTint; tint <= CT::maxTint; tint += 50) {
      const auto back = CT::temperatureTint(CT::chromaticity(kelvin, tint));
      ASSERT_TRUE(back);
      EXPECT_NEAR(back->temperature, kelvin, kelvin * 1e-4) << kelvin << " " << tint;
      EXPECT_NEAR(back->tint, tint, 0.05) << kelvin << " " << tint;
      const auto neutral = CT::cameraNeutral(camera(), kelvin, tint);
      if (!neutral) {
        // Only a "light" no lamp can make (beyond the spectrum locus) leaves the camera's gamut.
        const auto white = CT::chromaticity(kelvin, tint);
        EXPECT_GT(white.x + white.y, 1.0) << kelvin << " " << tint;
        continue;
      }
      const auto fromCamera = CT::temperatureTint(camera(), *neutral);
      ASSERT_TRUE(fromCamera);
      EXPECT_NEAR(fromCamera->temperature, kelvin, kelvin * 1e-3) << kelvin << " " << tint;
      EXPECT_NEAR(fromCamera->tint, tint, 0.2) << kelvin << " " << tint;
    }
  }
}

TEST(ShootingColorTemperatureTest, UnusableInputsGiveNothing) {
  EXPECT_FALSE(CT::temperatureTint(CT::Chromaticity{0.3, 0}));
  EXPECT_FALSE(CT::temperatureTint(CT::Chromaticity{NAN, 0.3}));
  EXPECT_FALSE(CT::temperatureTint(camera(), {1, 0, 1}));
  EXPECT_FALSE(CT::temperatureTint(camera(), {1, NAN, 1}));
  CT::CameraProfile flat;
  EXPECT_FALSE(CT::temperatureTint(flat, {1, 1, 1}));
}

}  // namespace
}  // namespace kelmora
