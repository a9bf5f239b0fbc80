// Guards the lasso's cost image made from a photo: its size (never enlarged), refusals of images without
// pixels, and edge strength where the photo has an edge, in brightness or in colour alone, with the
// gradient pointing across it, and none on flat areas.
#include "Shared/Crop/StandardizationLassoAnalysis.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kelmora {
namespace {

struct Photo {
  std::vector<std::uint8_t> bytes;
  StandardizationLassoAnalysis::Pixels pixels;
};

// A w x h photo whose pixel (x, y) has the colour `rgb(x, y)` (stored B, G, R, A).
Photo photo(std::int32_t w, std::int32_t h, const std::function<std::array<std::uint8_t, 3>(int, int)>& rgb) {
  Photo p;
  p.bytes.resize(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto c = rgb(x, y);
      std::uint8_t* q = &p.bytes[(static_cast<std::size_t>(y) * w + x) * 4];
      q[0] = c[2], q[1] = c[1], q[2] = c[0], q[3] = 255;
    }
  }
  p.pixels = {w, h, static_cast<std::size_t>(w) * 4, p.bytes};
  return p;
}

std::size_t at(const StandardizationMagneticLasso::Analysis& a, std::int64_t x, std::int64_t y) {
  return static_cast<std::size_t>(x + a.width * y);
}

TEST(StandardizationLassoAnalysis, TakesTheReducedSizeAndRefusesImagesWithoutPixels) {
  struct Row {
    std::int32_t w, h;
    int maxEdge;
    std::int64_t expectW, expectH;
  };
  for (const Row row :
       {Row{4000, 3000, 1024, 1024, 768}, Row{300, 200, 1024, 300, 200}, Row{1, 2000, 100, 1, 100}}) {
    const auto p = photo(row.w, row.h, [](int, int) { return std::array<std::uint8_t, 3>{90, 90, 90}; });
    const auto a = StandardizationLassoAnalysis::make(p.pixels, row.maxEdge);
    ASSERT_TRUE(a) << row.w << "x" << row.h;
    EXPECT_EQ(a->width, row.expectW);
    EXPECT_EQ(a->height, row.expectH);
    const auto n = static_cast<std::size_t>(row.expectW * row.expectH);
    for (const auto* plane : {&a->luma, &a->chromaB, &a->chromaR, &a->gradient, &a->boundary})
      EXPECT_EQ(plane->size(), n);
    EXPECT_EQ(a->gradX.size(), n);
    EXPECT_EQ(a->gradY.size(), n);
    for (const float b : a->boundary) ASSERT_EQ(b, 0) << "a flat photo has no edge";
  }
  const std::vector<std::uint8_t> none;
  EXPECT_FALSE(StandardizationLassoAnalysis::make({0, 10, 0, none}));
  EXPECT_FALSE(StandardizationLassoAnalysis::make({10, 10, 40, none}));  // shorter than its rows claim
  const auto p = photo(4, 4, [](int, int) { return std::array<std::uint8_t, 3>{1, 2, 3}; });
  EXPECT_FALSE(StandardizationLassoAnalysis::make(p.pixels, 1));
}

TEST(StandardizationLassoAnalysis, ABrightSquareIsAStrongEdgeWithItsGradientAcrossIt) {
  // 400 x 400 averaged to 200 x 200: the square covers [40, 120) there, its left edge between 39 and 40.
  const auto p = photo(400, 400, [](int x, int y) {
    const bool inside = x >= 80 && x < 240 && y >= 80 && y < 240;
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(inside ? 220 : 30),
                                       static_cast<std::uint8_t>(inside ? 220 : 30),
                                       static_cast<std::uint8_t>(inside ? 220 : 30)};
  });
  const auto a = StandardizationLassoAnalysis::make(p.pixels, 200);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->width, 200);
  EXPECT_EQ(a->boundary[at(*a, 39, 80)], 1);
  EXPECT_EQ(a->boundary[at(*a, 40, 80)], 1);
  EXPECT_EQ(a->boundary[at(*a, 80, 80)], 0) << "inside the square";
  EXPECT_EQ(a->boundary[at(*a, 10, 10)], 0) << "outside it";
  EXPECT_GT(a->gradX[at(*a, 39, 80)], 100) << "brighter to the right";
  EXPECT_EQ(a->gradY[at(*a, 39, 80)], 0);
  EXPECT_LT(a->gradY[at(*a, 80, 119)], -100) << "darker below the bottom edge";
  EXPECT_NEAR(a->luma[at(*a, 80, 80)], 220.0 / 255, 1e-6);
}

TEST(StandardizationLassoAnalysis, AnEdgeOfColourAloneCountsAsAnEdge) {
  // Red beside a green of the same luma: no brightness step, a step in both colour differences.
  const auto p = photo(100, 60, [](int x, int) {
    return x < 50 ? std::array<std::uint8_t, 3>{200, 0, 0} : std::array<std::uint8_t, 3>{0, 59, 0};
  });
  const auto a = StandardizationLassoAnalysis::make(p.pixels, 1024);
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->luma[at(*a, 10, 30)], a->luma[at(*a, 90, 30)], 0.01);
  EXPECT_GT(a->boundary[at(*a, 49, 30)], 0.9);
  EXPECT_EQ(a->boundary[at(*a, 20, 30)], 0);
  EXPECT_GT(a->chromaR[at(*a, 10, 30)], a->chromaR[at(*a, 90, 30)]);
}

}  // namespace
}  // namespace kelmora
