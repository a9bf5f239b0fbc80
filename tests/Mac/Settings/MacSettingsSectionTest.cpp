// Guards against section raw values that drift from what other windows write into "macSettingsSection",
// and a parse that accepts another spelling.
#include "Mac/Settings/MacSettingsSection.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(MacSettingsSection, RawValuesRoundTripAndParseIsExact) {
  const char* raw[] = {"general", "folders", "iphones", "editing", "advanced"};
  for (std::size_t i = 0; i < MacSettingsSections::all.size(); ++i) {
    EXPECT_EQ(MacSettingsSections::rawValue(MacSettingsSections::all[i]), raw[i]);
    EXPECT_EQ(MacSettingsSections::parse(raw[i]), MacSettingsSections::all[i]);
  }
  for (const char* other : {"Folders", "", " general", "iPhones"}) {
    EXPECT_EQ(MacSettingsSections::parse(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace kelmora
