// Guards the depth records: the strict JSON form of a refocus edit, the median that picks the focus
// value from the depth map, and the orientation mapping between displayed photo and stored map.
#include "Shared/Depth/KelmoraDisparityMap.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelmora {
namespace {

TEST(PortableDepthEdit, JsonIsStrictAndExact) {
  const PortableDepthEdit edit{0.25, 0.1, 0.3f, 20.0f, 0.1f};  // out-of-range values are kept as stored
  const auto text = encodeJson(edit);
  ASSERT_TRUE(text);
  EXPECT_EQ(*decodeJson<PortableDepthEdit>(*text), edit);
  EXPECT_NE(text->find(R"("blurStrengthScale":0.1)"), std::string::npos)
      << "floats are written in short form";
  for (const char* key : {"focusX", "focusY", "focusDisparity", "aperture", "blurStrengthScale"}) {
    auto object = nlohmann::json::parse(*text);
    object.erase(key);
    EXPECT_FALSE(decodeJson<PortableDepthEdit>(object.dump())) << key;
  }
  EXPECT_FALSE(PortableDepthEdit::checked({std::nan(""), 0, 0, 2, 1}));
  EXPECT_TRUE(PortableDepthEdit::checked(edit));
}

KelmoraDisparityMap mapOf(int w, int h) {
  KelmoraDisparityMap map;
  map.width = w;
  map.height = h;
  for (int i = 0; i < w * h; ++i) map.values.push_back(static_cast<float>(i));
  return map;
}

TEST(KelmoraDisparityMap, MedianOfTheWindow) {
  // At the corner only rows and columns 0...2 exist: 9 samples 0,1,2,5,6,7,10,11,12 -> the 5th.
  EXPECT_EQ(mapOf(5, 5).median({0, 0}), 6.0f);

  auto map = mapOf(5, 5);
  map.values[12] = std::numeric_limits<float>::quiet_NaN();  // centre of the 5x5 window
  // 24 finite samples 0..24 without 12: sorted index 12 is 13.
  EXPECT_EQ(map.median({0.5, 0.5}), 13.0f);

  auto empty = mapOf(2, 2);
  for (auto& v : empty.values) v = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(empty.median({0.5, 0.5}));
  EXPECT_FALSE(mapOf(1, 5).median({0.5, 0.5}));

  KelmoraDisparityMap typed;
  typed.typeFourCC = "hdep";
  EXPECT_TRUE(typed.isDepth());
  typed.typeFourCC = "fdis";
  EXPECT_FALSE(typed.isDepth());
}

TEST(KelmoraDepthOrientation, MappingsAreInverse) {
  const auto stored = KelmoraDepthOrientation::storedPoint({0.25, 0.1}, 6);
  EXPECT_DOUBLE_EQ(stored.x, 0.1);
  EXPECT_DOUBLE_EQ(stored.y, 0.75);
  for (int orientation = 0; orientation <= 9; ++orientation) {
    const DepthPoint p{0.3, 0.8};
    const auto back = KelmoraDepthOrientation::displayPoint(
        KelmoraDepthOrientation::storedPoint(p, orientation), orientation);
    EXPECT_DOUBLE_EQ(back.x, p.x) << orientation;
    EXPECT_DOUBLE_EQ(back.y, p.y) << orientation;
  }
  EXPECT_EQ(KelmoraDepthOrientation::storedPoint({0.3, 0.8}, 9), (DepthPoint{0.3, 0.8}));
}

}  // namespace
}  // namespace kelmora
