// Guards the test that decides whether a reference keeps its appearance profile: a profile marked
// invalid, carrying a reason, or holding one non-finite measure anywhere must not be kept, while empty
// lists and odd layout numbers are no reason to drop it; and a profile missing a key cannot be read.

#include "Shared/Crop/StandardizationAppearanceProfile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "Shared/Json/JsonDocument.hpp"

namespace kelmora {
namespace {

StandardizationAppearanceProfile usable() {
  StandardizationAppearanceProfile p;
  p.valid = true;
  p.sampleCount = 400;
  p.sampleFraction = 0.2;
  p.clusters = {{0.5, 0.1, -0.1, 1, 0.05}};
  p.luminanceHistogram = {0.25, 0.75};
  p.chromaBHistogram = {1};
  p.chromaRHistogram = {1};
  p.orientationHistogram = {0.5, 0.5};
  p.textureScales = {{"fine", 2, 0.1, 0.2, 0.3, 0.4}};
  p.expectedRegion = StandardizationAppearanceRegion::bottomRight;
  return p;
}

TEST(StandardizationAppearanceProfileTest, UsableOnlyWhenValidWithoutReasonAndFinite) {
  const std::pair<const char*, std::function<void(StandardizationAppearanceProfile&)>> cases[] = {
      {"valid with a reason",
       [](auto& p) { p.invalidReason = StandardizationAppearanceInvalidReason::sampleTooSmall; }},
      {"not valid", [](auto& p) { p.valid = false; }},
      {"NaN in a histogram", [](auto& p) { p.orientationHistogram[1] = NAN; }},
      {"infinity in a cluster", [](auto& p) { p.clusters[0].spread = INFINITY; }},
      {"NaN in a texture scale", [](auto& p) { p.textureScales[0].directionality = NAN; }},
      {"NaN in a single measure", [](auto& p) { p.sampleSpreadY = NAN; }},
      {"negative sample count", [](auto& p) { p.sampleCount = -1; }},
  };
  EXPECT_TRUE(usable().isUsable());
  for (const auto& [name, spoil] : cases) {
    auto p = usable();
    spoil(p);
    EXPECT_FALSE(p.isUsable()) << name;
  }
  auto odd = usable();
  odd.analysisWidth = -1;
  odd.clusters.clear();
  odd.textureScales.clear();
  odd.luminanceHistogram.clear();
  EXPECT_TRUE(odd.isUsable());
}

TEST(StandardizationAppearanceProfileTest, ReadsItsOwnJsonAndRefusesAMissingOrUnknownRegion) {
  const auto written = encodeJsonValue(usable());
  ASSERT_TRUE(written);
  EXPECT_EQ(written->size(), 30u);  // the absent reason is left out
  EXPECT_EQ((*written)["expectedRegion"], "bottomRight");
  EXPECT_EQ(decodeJsonValue<StandardizationAppearanceProfile>(*written), usable());

  auto withReason = *written;
  withReason["invalidReason"] = "notFinite";
  EXPECT_EQ(decodeJsonValue<StandardizationAppearanceProfile>(withReason)->invalidReason,
            StandardizationAppearanceInvalidReason::notFinite);
  using Spoil = std::function<void(nlohmann::json&)>;
  const Spoil spoils[] = {
      [](auto& j) { j.erase("expectedRegion"); }, [](auto& j) { j["expectedRegion"] = "center"; },
      [](auto& j) { j["invalidReason"] = "tooDark"; }, [](auto& j) { j["clusters"][0].erase("weight"); }};
  for (const auto& spoil : spoils) {
    auto j = *written;
    spoil(j);
    EXPECT_FALSE(decodeJsonValue<StandardizationAppearanceProfile>(j)) << j.dump();
  }
}

}  // namespace
}  // namespace kelmora
