// Guards the stored guide-grid settings: an empty store must show the rule of thirds, a count written by
// hand outside 0...10 or a value of another type must not reach the editor as it stands, and what is
// saved is what the next editor loads.

#include "Mac/Crop/ShootingCropGuideGridPreferences.hpp"

#include <gtest/gtest.h>

#include "Platform/Defaults/Defaults.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using Preferences = ShootingCropGuideGridPreferences;

TEST(ShootingCropGuideGridPreferencesTest, LoadsDefaultsClampedCountsAndWhatWasSaved) {
  test::TempDir dir;
  Defaults defaults("app.kelmora", dir / "defaults.json");
  EXPECT_EQ(Preferences::load(defaults), (Preferences{true, 2, 2}));

  defaults.setInteger(CropControlRules::guideGridHorizontalKey, 25);
  defaults.setInteger(CropControlRules::guideGridVerticalKey, -3);
  defaults.setString(CropControlRules::guideGridEnabledKey, "no");
  EXPECT_EQ(Preferences::load(defaults), (Preferences{true, 10, 0}));

  Preferences::save({false, 4, 12}, defaults);
  EXPECT_EQ(Preferences::load(defaults), (Preferences{false, 4, 10}));
  EXPECT_EQ(defaults.integer(CropControlRules::guideGridVerticalKey), 10);
}

TEST(ShootingCropGuideGridPreferencesTest, VisualInputsChangeWithAnyOfTheThree) {
  const Preferences current{true, 2, 2};
  EXPECT_FALSE(Preferences::visualInputsChanged(current, current));
  EXPECT_TRUE(Preferences::visualInputsChanged(current, {false, 2, 2}));
  EXPECT_TRUE(Preferences::visualInputsChanged(current, {true, 3, 2}));
  EXPECT_TRUE(Preferences::visualInputsChanged(current, {true, 2, 0}));
}

}  // namespace
}  // namespace kelmora
