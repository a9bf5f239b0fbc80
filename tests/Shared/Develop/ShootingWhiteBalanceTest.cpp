// Guards the white-balance records and rules: normalisation and clamping, which balance wins for a
// photo, which control a file gets, the manual seed, and the parsing of typed values in the forms
// people type them.
#include "Shared/Develop/ShootingWhiteBalance.hpp"

#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Develop/ShootingWhiteBalanceInput.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Json/JsonCoding.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using WB = ShootingWhiteBalance;
using Mode = ShootingWhiteBalance::Mode;
using RWB = ShootingRenderedWhiteBalance;

// Normalising fills a manual balance that lacks values with 5500 and 0 and clamps the rest: 12000
// becomes 10000 and -200 becomes -150.
TEST(ShootingWhiteBalance, NormalizationAndCoding) {
  EXPECT_EQ((WB{Mode::manual, {}, {}}).normalized(), (WB{Mode::manual, 5500, 0}));
  EXPECT_EQ((WB{Mode::manual, 12000, -200}).normalized(), (WB{Mode::manual, 10000, -150}));
  // An as-shot balance loses its leftover values when normalised, but encoding does not normalise,
  // so a round trip through JSON returns 4000 and 10 unchanged.
  const WB asShotWithValues{Mode::asShot, 4000, 10};
  EXPECT_EQ(asShotWithValues.normalized(), WB{});
  EXPECT_NE(encodeJson(asShotWithValues)->find("temperatureKelvin"), std::string::npos)
      << "stored values are written as they are";
  EXPECT_EQ(*decodeJson<WB>(*encodeJson(asShotWithValues)), asShotWithValues);
  // Decoding is strict: the mode must be present and match in case, and a rendered balance needs
  // both of its values. A partial record fails instead of being filled with defaults.
  EXPECT_FALSE(decodeJson<WB>(R"({"tint":3})"));
  EXPECT_FALSE(decodeJson<WB>(R"({"mode":"Manual"})"));
  EXPECT_FALSE(decodeJson<RWB>(R"({"temperatureShift":3})"));
}

// The shooting's balance comes first and the photo's second. An explicit as-shot override beats
// the shooting's manual value, which is not the same as having no override: that lets the 4000
// through. The winner is normalised, so 1000 is raised to 2000 and the missing tint becomes 0.
TEST(ShootingWhiteBalance, Resolution) {
  const WB manual4000{Mode::manual, 4000, 0};
  EXPECT_EQ(ShootingWhiteBalanceResolution::effective(manual4000, WB{}), WB{});
  EXPECT_EQ(ShootingWhiteBalanceResolution::effective(manual4000, std::nullopt), manual4000);
  EXPECT_EQ(ShootingWhiteBalanceResolution::effective(std::nullopt, std::nullopt), WB{});
  EXPECT_EQ(ShootingWhiteBalanceResolution::effective(manual4000, WB{Mode::manual, 1000, {}}),
            (WB{Mode::manual, 2000, 0}));

  // A neutral override also wins over the shooting's shift, and a neutral result is returned as no
  // correction. Values outside the range are clamped, so 150 and -300 become 100 and -100.
  EXPECT_FALSE(ShootingRenderedWhiteBalanceResolution::correction(RWB{10, 0}, RWB{0, 0}));
  EXPECT_EQ(ShootingRenderedWhiteBalanceResolution::correction(RWB{150, -300}, std::nullopt),
            (RWB{100, -100}));
  EXPECT_FALSE(ShootingRenderedWhiteBalanceResolution::correction(std::nullopt, std::nullopt));

  // A manual balance without a tint is not applied even to a RAW file; both values and a RAW
  // extension are required.
  EXPECT_FALSE(ShootingWhiteBalanceResolution::appliesRawDevelopment(WB{Mode::manual, 5000, {}}, "a.CR3"));
  EXPECT_FALSE(ShootingWhiteBalanceResolution::appliesRawDevelopment(WB{Mode::manual, 5000, 0}, "a.jpg"));
  EXPECT_TRUE(ShootingWhiteBalanceResolution::appliesRawDevelopment(WB{Mode::manual, 5000, 0}, "a.nef"));
}

// Extensions are matched without regard to case. Files that are neither RAW nor one of the
// supported rendered formats get no control, and PNG is among them.
TEST(ShootingWhiteBalance, SurfaceByExtension) {
  using S = ShootingWhiteBalanceSurface;
  const std::pair<const char*, S> cases[] = {{"IMG.CR3", S::raw},     {"IMG.JPEG", S::rendered},
                                             {"a.heif", S::rendered}, {"clip.mov", S::none},
                                             {"a.png", S::none},      {"", S::none}};
  for (const auto& [name, surface] : cases)
    EXPECT_EQ(ShootingWhiteBalanceSurfaces::surface(name), surface) << name;
}

TEST(ShootingRenderedWhiteBalance, TokensAndTargets) {
  // The token holds clamped whole numbers with halves rounded away from zero: 12.4 becomes 12,
  // -3.5 becomes -4 and 250 becomes 100. Shifts that land on the same numbers share a token.
  EXPECT_EQ((RWB{12.4, -3.5}).cacheToken(), "12|-4");
  EXPECT_EQ((RWB{250, 0}).cacheToken(), "100|0");
  const auto [kelvin, tint] = (RWB{-100, 100}).targetNeutral();
  EXPECT_EQ(kelvin, 4500);
  EXPECT_EQ(tint, 150);
  EXPECT_TRUE((RWB{0, 0}).isNeutral());
}

// The arguments are four pairs of temperature and tint, and a pair is used whole or not at all.
// The lone 4000 is passed over for the complete 6000 and 5, and a temperature of 0 discards its
// tint of 5 as well, which leaves the defaults 5500 and 0.
TEST(ShootingWhiteBalanceInput, ManualSeed) {
  using ShootingManualSeed::values;
  EXPECT_EQ(values(4000, {}, 6000, 5, {}, {}, {}, {}), (std::pair<double, double>{6000, 5}));
  EXPECT_EQ(values({}, {}, {}, {}, {}, {}, 0, 5), (std::pair<double, double>{5500, 0}));
  EXPECT_EQ(values({}, {}, {}, {}, 20000, -400, {}, {}), (std::pair<double, double>{10000, -150}));
  EXPECT_EQ(values({}, {}, {}, {}, {}, {}, 3200, 4), (std::pair<double, double>{3200, 4}));
}

// A lone separator followed by three digits is read as grouping, so "-1.500" gives -1500 although
// -1.5 would also fit the range, while "5,5" is a decimal. When both separators occur the later
// one is the decimal point, so "1.234,5" and "1,234.5" agree.
TEST(ShootingWhiteBalanceInput, ParseTypedValues) {
  struct Case {
    const char* text;
    double lower, upper;
    const char* unit;
    std::optional<double> expected;
  };
  // The unit may be written in either case and spaces are ignored. The Unicode minus sign and a
  // trailing degree sign are accepted too. A number outside the range is refused and not clamped,
  // as with 11000, and "inf" fails even with a huge range.
  const Case cases[] = {
      {"  5 600 K ", 2000, 10000, "K", 5600},
      {"5.500", 2000, 10000, "K", 5500},
      {"5,500", 2000, 10000, "K", 5500},
      {"5500k", 2000, 10000, "K", 5500},
      {"5,5", -150, 150, "", 5.5},
      {"1.234,5", 0, 2000, "", 1234.5},
      {"1,234.5", 0, 2000, "", 1234.5},
      {"-1.500", -2000, 0, "", -1500},
      {"1.5", 0, 10, "", 1.5},
      {"12.345.678", 2000, 10000, "K", std::nullopt},
      {"\u221220", -150, 150, "", -20},
      {"20\u00B0", -150, 150, "", 20},
      {"abc", -150, 150, "", std::nullopt},
      {"inf", -1e308, 1e308, "", std::nullopt},
      {"11000", 2000, 10000, "K", std::nullopt},
      {"", 0, 1, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShootingWhiteBalanceInput::parse(c.text, c.lower, c.upper, c.unit), c.expected) << c.text;
  }
  // A value comes back only when it differs from the current one, so confirming an unchanged field
  // causes no edit. An empty input, such as a failed parse, stays empty.
  EXPECT_EQ(ShootingWhiteBalanceInput::shouldApply(5500, 5500), std::nullopt);
  EXPECT_EQ(ShootingWhiteBalanceInput::shouldApply(5600, 5500), 5600);
  EXPECT_EQ(ShootingWhiteBalanceInput::shouldApply(std::nullopt, 5500), std::nullopt);
}

}  // namespace
}  // namespace kelmora
