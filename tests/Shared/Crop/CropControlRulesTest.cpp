// Guards against crop controls that accept a ratio no geometry survives ("inf", "1e400" or 0 turn the
// crop into NaN), read "4,5" wrongly, mark the wrong preset, or store guide-grid counts outside 0...10.

#include "Shared/Crop/CropControlRules.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

namespace Rules = CropControlRules;

TEST(CropControlRulesTest, CustomRatioReadsCommasAndRefusesWhatNoGeometrySurvives) {
  // A comma reads as a decimal point, so "4,5,1" has two of them and fails. The whole text must be
  // a number, without blanks or a unit. "1e400" is too large for a double and "1e-400" too small
  // to stay above zero, so neither leaves a usable side.
  const struct {
    const char* width;
    const char* height;
    std::optional<CropAspectLock> lock;
  } cases[] = {
      {"4,5", "3", CropAspectLock::ratio(4.5, 3)},
      {"1,5", "1", CropAspectLock::ratio(1.5, 1)},
      {"5", "4", CropAspectLock::ratio(5, 4)},
      {"2.5e1", "1", CropAspectLock::ratio(25, 1)},
      {"inf", "3", std::nullopt},
      {"1e400", "3", std::nullopt},
      {"3", "1e-400", std::nullopt},
      {"1e300", "1e-300", std::nullopt},  // both numbers finite, their quotient not
      {"nan", "1", std::nullopt},
      {"0", "3", std::nullopt},
      {"-2", "3", std::nullopt},
      {"", "3", std::nullopt},
      {" 5", "4", std::nullopt},
      {"5x", "4", std::nullopt},
      {"4,5,1", "3", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rules::customRatio(c.width, c.height), c.lock) << c.width << " : " << c.height;
  }
}

TEST(CropControlRulesTest, PresetsAndCustomTitles) {
  const auto& presets = Rules::aspectPresets();
  ASSERT_EQ(presets.size(), 6u);
  EXPECT_EQ(presets[3].title, "3:2");
  EXPECT_TRUE(Rules::presetChosen(presets[3].lock, CropAspectLock::ratio(3, 2)));
  // Locks compare by their two numbers, not by their quotient: 1.5:1 has the same shape as 3:2 but
  // doesn't mark that preset.
  EXPECT_FALSE(Rules::presetChosen(presets[3].lock, CropAspectLock::ratio(1.5, 1)));
  // The turned 2:3 is not a preset either, so it counts as custom.
  EXPECT_TRUE(Rules::isCustomAspect(CropAspectLock::ratio(2, 3)));
  EXPECT_TRUE(Rules::isCustomAspect(CropAspectLock::ratio(1.5, 1)));
  EXPECT_FALSE(Rules::isCustomAspect(CropAspectLock::ratio(16, 9)));
  EXPECT_FALSE(Rules::isCustomAspect(CropAspectLock::original()));
  EXPECT_EQ(Rules::ratioTitle(CropAspectLock::ratio(2, 3)), "2:3");
  EXPECT_EQ(Rules::ratioTitle(CropAspectLock::ratio(1.5, 1)), "1.5:1");
  EXPECT_FALSE(Rules::ratioTitle(CropAspectLock::free()));
  // Zero carries a plus sign too, and the angle is cut to one decimal.
  EXPECT_EQ(Rules::straightenLabel(0), "+0.0\u00B0");
  EXPECT_EQ(Rules::straightenLabel(-12.34), "-12.3\u00B0");
}

TEST(CropControlRulesTest, LineCountFieldsClampWhatReadsAndRestoreOnReturn) {
  using Commit = Rules::LineFieldCommit;
  // The expected pair is the count to store and the text to put in the field; an absent part
  // leaves that side alone. "12" stores 10 and rewrites the field, while "7" needs no rewrite.
  // Unreadable text is left alone during typing and replaced by the current count, here 3, on
  // finalize. A number too long to read counts as unreadable and is not clamped to 10.
  const struct {
    const char* text;
    bool finalize;
    Commit expected;
  } cases[] = {
      {"12", false, {10, "10"}},
      {"-3", false, {0, "0"}},
      {"+4", false, {4, "4"}},
      {" 4 ", false, {4, "4"}},
      {"7", false, {7, std::nullopt}},
      {"abc", false, {std::nullopt, std::nullopt}},
      {"abc", true, {std::nullopt, "3"}},
      {"", true, {std::nullopt, "3"}},
      {"+-3", true, {std::nullopt, "3"}},
      {"99999999999999999999", false, {std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rules::commitLineField(c.text, c.finalize, 3), c.expected) << c.text;
  }
  // The current count is clamped as well before it is restored, so 40 comes back as 10.
  EXPECT_EQ(Rules::commitLineField("x", true, 40).text, "10");
}

}  // namespace
}  // namespace kelmora
