// Guards the camera display names (one short name with fixed brand spellings, never a doubled brand)
// and the capture-source line the inspector shows.
#include "Shared/Camera/ShootingCameraMetadata.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace ShootingCameraMetadata;

TEST(ShootingCameraMetadata, DisplayModel) {
  struct Case {
    std::optional<std::string> make, model;
    std::optional<std::string> expected;
  };
  // A brand already in the model is not added again, only respelled: NIKON Z 6_2 becomes Nikon Z
  // 6_2. Apple is left out before iPhone. A make without a fixed spelling is kept in full, and
  // blank make and model together give no name, not an empty one.
  const Case cases[] = {
      {"NIKON CORPORATION", "NIKON Z 6_2", "Nikon Z 6_2"},
      {"Canon", "Canon EOS R5", "Canon EOS R5"},
      {"Canon", "EOS R5", "Canon EOS R5"},
      {"Apple", "iPhone 15 Pro", "iPhone 15 Pro"},
      {"SIGMA", "fp", "Sigma fp"},
      {"Leica Camera AG", std::nullopt, "Leica"},
      {"RICOH IMAGING COMPANY, LTD.", "GR III", "RICOH IMAGING COMPANY, LTD. GR III"},
      {"  ", "\n", std::nullopt},
      {std::nullopt, " X100V ", "X100V"},
      {"FUJIFILM", "X-T5", "Fujifilm X-T5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(displayModel(c.make, c.model), c.expected)
        << c.make.value_or("-") << " / " << c.model.value_or("-");
  }
  // A brand without a special rule comes back unchanged.
  EXPECT_EQ(titleCaseBrand("Hasselblad"), "Hasselblad");
}

// Text that is blank after trimming becomes absent, so isEmpty needs to look only at presence.
TEST(ShootingCameraMetadata, InfoTrimsToAbsent) {
  const auto info = ShootingCameraInfo::trimmed(" Canon ", "\t", std::nullopt, "RF 50mm");
  EXPECT_EQ(info.make, "Canon");
  EXPECT_FALSE(info.model);
  EXPECT_FALSE(info.isEmpty());
  EXPECT_TRUE(ShootingCameraInfo::trimmed("", " ", {}, {}).isEmpty());
}

TEST(ShootingCameraMetadata, SourceLineAndHelpText) {
  const Localize localize = [](std::string_view key) { return fmt::format("<{}>", key); };
  EXPECT_EQ(sourceLabel(LiveShootingCaptureSource::kelmora, localize), "Kelmora");
  EXPECT_EQ(sourceLabel(LiveShootingCaptureSource::iosCamera, localize),
            "<shooting.inspector.file.captureSource.iosCamera>");
  // An empty size must vanish like an absent one; otherwise the line would hold a blank segment.
  EXPECT_EQ(compactSegments(std::string(""), std::nullopt, localize), std::vector<std::string>{});
  // The second and third parts are absent and empty, and neither may leave a doubled separator.
  EXPECT_EQ(
      helpText("IMG.HEIC", std::nullopt, "", "iPhone 15 Pro", LiveShootingCaptureSource::kelmora, localize),
      "IMG.HEIC \u00B7 iPhone 15 Pro \u00B7 Kelmora");
  EXPECT_EQ(helpText("a.jpg", "2 MB", "today", std::nullopt, std::nullopt, localize),
            "a.jpg \u00B7 2 MB \u00B7 today");
}

}  // namespace
}  // namespace kelmora
