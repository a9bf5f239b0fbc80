// Guards the presets manager's summaries: values out of their order or with blank names shown, a
// white balance shown outside its range or rounded the wrong way at halves.
#include "Mac/Presets/ShootingPresetSummary.hpp"

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"

namespace kelmora {
namespace {

// Feeds literal balances and attributes to the summary functions and compares the text they
// return. Nothing is stored and no window opens.
TEST(ShootingPresetSummary, WhiteBalanceTexts) {
  using WB = ShootingWhiteBalance;
  struct Case {
    std::optional<WB> balance;
    std::string shown;
  };
  // Three cases give this text: no balance, the plain as-shot balance, and as-shot with leftover
  // numbers, which must not show.
  const std::string asShot = L::text("shooting.presets.wb.asShot");
  const Case cases[] = {
      {std::nullopt, asShot},
      {WB::asShot(), asShot},
      {WB{WB::Mode::asShot, 4000.0, 10.0}, asShot},
      {WB{WB::Mode::manual, 4999.5, -2.5}, "5000 K, tint -3"},
      {WB{WB::Mode::manual, 12000.0, std::nullopt}, "10000 K, tint 0"},
      {WB{WB::Mode::manual, std::nullopt, 2.5}, "5500 K, tint 3"},
      {WB{WB::Mode::manual, 1000.0, -400.0}, "2000 K, tint -150"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShootingPresetSummary::whiteBalanceSummary(c.balance), c.shown);
}

TEST(ShootingPresetSummary, ValuesInOrderWithoutBlanks) {
  LiveShootingAttribute colour;
  // Sort orders are 2, 0 and 1: the blank at 0 drops out, leaving blue before red.
  colour.values = {{UUID::random(), "red", 2, Date(), std::nullopt},
                   {UUID::random(), " ", 0, Date(), std::nullopt},
                   {UUID::random(), "blue", 1, Date(), std::nullopt}};
  EXPECT_EQ(ShootingPresetSummary::attributeValueSummary(colour), "blue \u00B7 red");
  LiveShootingAttribute blank;
  blank.values = {{UUID::random(), " \n", 0, Date(), std::nullopt}};
  EXPECT_EQ(ShootingPresetSummary::attributeValueSummary(blank), L::text("shooting.presets.valuesEmpty"));
  EXPECT_EQ(ShootingPresetSummary::attributeValueSummary(LiveShootingAttribute{}),
            L::text("shooting.presets.valuesEmpty"));
  EXPECT_EQ(ShootingPresetSummary::attributeCount(1), "1 attribute");
  EXPECT_EQ(ShootingPresetSummary::attributeCount(2), "2 attributes");
}

}  // namespace
}  // namespace kelmora
