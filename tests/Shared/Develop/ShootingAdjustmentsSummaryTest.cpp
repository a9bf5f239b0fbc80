// Guards the adjustments inspector's header logic: which sections start open, when a section carries a
// change mark, and the white-balance summary line with its rounding and zero rules.
#include "Shared/Develop/ShootingAdjustmentsSections.hpp"
#include "Shared/Develop/ShootingWhiteBalanceInspectorSummary.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelmora {
namespace {

using Summary = ShootingWhiteBalanceInspectorSummary;
using Kind = Summary::Kind;

// Renders a summary with fixed English words, so the expected strings below don't hang on a
// translation. The five words differ from each other, so a mix-up in their order shows in the
// result.
std::string line(const Summary& summary) {
  return summary.text("Shooting", "As Shot", "Manual", "Tint", "Neutral");
}

// Both values are optional so that a test can leave out the Kelvin value and see what the summary
// puts in its place.
ShootingWhiteBalance manual(std::optional<double> kelvin, std::optional<double> tint) {
  ShootingWhiteBalance balance;
  balance.mode = ShootingWhiteBalance::Mode::manual;
  balance.temperatureKelvin = kelvin;
  balance.tint = tint;
  return balance;
}

TEST(ShootingAdjustmentsSections, InitialOpensTheFirstFour) {
  EXPECT_EQ(ShootingAdjustmentsSections::initial(),
            (ShootingAdjustmentsSections{true, true, true, true, false, false, false}));
}

// The flags are judged on the values as they stand. Normalising would turn the NaN below into 0
// and hide it, and a NaN compares false with everything, so a plain "at least the tolerance" test
// would miss it as well.
TEST(ShootingAdjustmentsSectionMark, MarksAChangeOfAtLeastTheTolerance) {
  ShootingDevelopSettings s;
  EXPECT_FALSE(ShootingAdjustmentsSectionMark::light(s));
  s.exposure = s.contrast = s.blacks = 5e-10;
  EXPECT_FALSE(ShootingAdjustmentsSectionMark::light(s));
  s.blacks = -0.5;
  EXPECT_TRUE(ShootingAdjustmentsSectionMark::light(s));
  EXPECT_FALSE(ShootingAdjustmentsSectionMark::color(s));
  s.saturation = std::numeric_limits<double>::quiet_NaN();  // not normalised first
  EXPECT_TRUE(ShootingAdjustmentsSectionMark::color(s));
  EXPECT_FALSE(ShootingAdjustmentsSectionMark::mixer(s));
  s.hsl.blue.luminance = 3;
  EXPECT_TRUE(ShootingAdjustmentsSectionMark::mixer(s));
}

// The first argument picks the shooting kinds over the photo's own. Values are clamped and
// rounded: 5500.4 becomes 5500, 2.5 becomes 3, 12000 becomes 10000 and -150.5 stops at -150
// instead of rounding to -151. A manual balance without a Kelvin value reads 5500.
TEST(ShootingWhiteBalanceInspectorSummary, RawCases) {
  const auto own = Summary::raw(false, manual(5500.4, 2.5));
  EXPECT_EQ(own, (Summary{Kind::manual, 5500, 3}));
  EXPECT_EQ(line(own), "Manual \u00B7 5500 K \u00B7 Tint +3");
  EXPECT_EQ(Summary::raw(false, manual(std::nullopt, 0)).temperature, 5500);
  EXPECT_EQ(Summary::raw(true, manual(12000, -150.5)), (Summary{Kind::shootingManual, 10000, -150}));
  EXPECT_EQ(line(Summary::raw(true, manual(4000, -2))), "Shooting \u00B7 4000 K \u00B7 Tint -2");
  EXPECT_EQ(Summary::raw(true, ShootingWhiteBalance::asShot()).kind, Kind::shooting);
  EXPECT_EQ(Summary::raw(false, ShootingWhiteBalance::asShot()).kind, Kind::asShot);
  EXPECT_EQ(line(Summary::raw(false, ShootingWhiteBalance::asShot())), "As Shot");
}

TEST(ShootingWhiteBalanceInspectorSummary, RenderedCases) {
  // A rendered shift is relative, so its text has a sign and no "K", and it stops at 100 where a
  // RAW temperature goes on into the thousands.
  const auto clamped = Summary::rendered(true, ShootingRenderedWhiteBalance{150, 0});
  EXPECT_EQ(clamped, (Summary{Kind::renderedShootingShift, 100, 0}));
  EXPECT_EQ(line(clamped), "Shooting \u00B7 +100 \u00B7 Tint +0");
  // Zero is tested before rounding: a small shift is a shift that reads "+0".
  const auto small = Summary::rendered(false, ShootingRenderedWhiteBalance{0.2, -0.3});
  // Only the kind tells this shift from none at all, since both numbers are 0. The -0.3 must also
  // lose its sign, or the line would read "-0".
  EXPECT_EQ(small, (Summary{Kind::renderedShift, 0, 0}));
  EXPECT_EQ(line(small), "Manual \u00B7 +0 \u00B7 Tint +0");
  EXPECT_EQ(line(Summary::rendered(false, ShootingRenderedWhiteBalance{})), "Neutral");
  EXPECT_EQ(line(Summary::rendered(true, ShootingRenderedWhiteBalance{})), "Shooting");
  // Halves round away from zero on both sides: -12.5 gives -13, where rounding halves upwards
  // would give -12.
  EXPECT_EQ(Summary::rendered(false, ShootingRenderedWhiteBalance{-12.5, 2.5}),
            (Summary{Kind::renderedShift, -13, 3}));
}

}  // namespace
}  // namespace kelmora
