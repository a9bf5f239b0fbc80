// Guards the exposure facts the inspector writes from a file's EXIF: a shutter speed shown as a raw
// rational or a decimal nobody reads ("0.004 s"), an aperture or focal length with a trailing ".0", a
// list of ISO values shown whole, and a zero, negative or unreadable value shown as if it were a fact.
#include "Shared/Camera/ShootingExifText.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelmora {
namespace {

struct Case {
  const char* fact;
  std::function<std::optional<std::string>(std::string_view)> text;
  const char* stored;
  std::optional<std::string> shown;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.fact << " \"" << c.stored << "\"";
}

class ShootingExifTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShootingExifTextTest, ReadsAsAPhotographerWritesIt) {
  EXPECT_EQ(GetParam().text(GetParam().stored), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Facts, ShootingExifTextTest,
    ::testing::Values(Case{"iso", ShootingExifText::iso, "100", "ISO 100"},
                      Case{"iso", ShootingExifText::iso, "6400 6400", "ISO 6400"},
                      Case{"iso", ShootingExifText::iso, "0", std::nullopt},
                      Case{"shutter", ShootingExifText::shutter, "1/250", "1/250 s"},
                      Case{"shutter", ShootingExifText::shutter, "10/2500", "1/250 s"},
                      Case{"shutter", ShootingExifText::shutter, "0.004", "1/250 s"},
                      Case{"shutter", ShootingExifText::shutter, "1/3", "1/3 s"},
                      Case{"shutter", ShootingExifText::shutter, "4/10", "0.4 s"},
                      Case{"shutter", ShootingExifText::shutter, "1/2", "0.5 s"},
                      Case{"shutter", ShootingExifText::shutter, "25/10", "2.5 s"},
                      Case{"shutter", ShootingExifText::shutter, "30/1", "30 s"},
                      Case{"shutter", ShootingExifText::shutter, "1/0", std::nullopt},
                      Case{"shutter", ShootingExifText::shutter, "-1/250", std::nullopt},
                      Case{"aperture", ShootingExifText::aperture, "28/10", "f/2.8"},
                      Case{"aperture", ShootingExifText::aperture, "11/1", "f/11"},
                      Case{"aperture", ShootingExifText::aperture, " 1.4 ", "f/1.4"},
                      Case{"aperture", ShootingExifText::aperture, "f/2.8", std::nullopt},
                      Case{"focal", ShootingExifText::focalLength, "500/10", "50 mm"},
                      Case{"focal", ShootingExifText::focalLength, "245/10", "24.5 mm"},
                      Case{"focal", ShootingExifText::focalLength, "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.fact) + std::to_string(info.index); });

TEST(ShootingExifText, EachOrientationHasItsOwnTextAndOthersNone) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    EXPECT_EQ(ShootingExifText::orientationKey(orientation),
              "shooting.inspector.file.orientation." + std::to_string(orientation));
  }
  EXPECT_FALSE(ShootingExifText::orientationKey(0));
  EXPECT_FALSE(ShootingExifText::orientationKey(9));
}

}  // namespace
}  // namespace kelmora
