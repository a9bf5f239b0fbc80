// Guards the numbers every refocus render rests on: the aperture curve's radii, the composition
// kernels' weights, the map sampler's hole handling and the raw texts of modes and overlays. A slip
// here blurs the subject or leaves the background sharp without any test of a whole render noticing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Shared/Depth/KelmoraDepthApertureCurve.hpp"
#include "Shared/Depth/KelmoraDepthKernels.hpp"
#include "Shared/Depth/KelmoraDepthRenderRecords.hpp"
#include "Shared/Depth/KelmoraMapSample.hpp"

namespace kelmora {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(KelmoraDepthApertureCurve, AnchorsBetweenValuesAndEnds) {
  struct Case {
    float f, blur, tolerance;
  };
  const Case cases[] = {{1.0f, 16.0f, 0},      {1.4f, 16.0f, 0},       {2.0f, 12.0f, 0},
                        {2.8f, 9.0f, 0},       {4.0f, 6.5f, 0},        {5.6f, 4.0f, 0},
                        {8.0f, 2.4f, 0},       {11.0f, 1.4f, 0},       {16.0f, 0.7f, 0},
                        {40.0f, 0.7f, 0},      {1.7f, 13.735f, 2e-3f}, {2.4f, 10.312f, 2e-3f},
                        {3.3f, 7.897f, 2e-3f}, {4.8f, 5.093f, 2e-3f},  {6.7f, 3.193f, 2e-3f},
                        {9.5f, 1.841f, 2e-3f}, {13.0f, 1.107f, 2e-3f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(KelmoraDepthApertureCurve::interpolated(c.f), c.blur, c.tolerance) << "f/" << c.f;
  }
  EXPECT_EQ(KelmoraDepthApertureCurve::interpolated(kNaN), 0.7f);
}

TEST(KelmoraDepthKernels, FarMaskHoldsTheSubjectOut) {
  namespace K = KelmoraDepthKernels;
  EXPECT_EQ(K::farMask({0.5f}, {1, 0, 0, 1}, 0.5f, 10).r, 0);             // at the focus
  EXPECT_FLOAT_EQ(K::farMask({0.45f}, {0, 0, 0, 0}, 0.5f, 10).r, 0.5f);   // half blurred
  EXPECT_FLOAT_EQ(K::farMask({0.45f}, {1, 0, 0, 0}, 0.5f, 10).r, 0.25f);  // subject excludes half
  EXPECT_EQ(K::farMask({kNaN}, {}, 0.5f, 10), (DepthPixel{0, 0, 0, 1}));
}

TEST(KelmoraDepthKernels, UnpremultNeedsEnoughMask) {
  namespace K = KelmoraDepthKernels;
  EXPECT_EQ(K::unpremult({0.3f, 0.3f, 0.3f, 1}, {0.079f}), (DepthPixel{0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(K::unpremult({0.3f, 0.3f, 0.3f, 1}, {0.5f}).r, 0.6f);
  EXPECT_FLOAT_EQ(K::unpremult({0.8f, 0.8f, 0.8f, 1}, {0.5f}).r, 1.0f);
}

TEST(KelmoraDepthKernels, RefocusMatteChoosesSharpBlurOrPlate) {
  namespace K = KelmoraDepthKernels;
  const DepthPixel sharp{0.1f, 0.1f, 0.1f, 1}, soft{0.2f, 0.2f, 0.2f, 1}, softer{0.3f, 0.3f, 0.3f, 1},
      softest{0.4f, 0.4f, 0.4f, 1}, clean{0.9f, 0.8f, 0.7f, 1};
  EXPECT_EQ(K::refocusMatte(sharp, soft, softer, softest, {kNaN}, {}, clean, 0.5f, 10), sharp);
  // Fully out of focus, no subject: the clean plate.
  EXPECT_EQ(K::refocusMatte(sharp, soft, softer, softest, {0.0f}, {}, clean, 0.5f, 10), clean);
  // In focus: sharp whatever the plate.
  EXPECT_EQ(K::refocusMatte(sharp, soft, softer, softest, {0.5f}, {}, clean, 0.5f, 10), sharp);
  // A third of the way to full blur reaches the first level exactly.
  const DepthPixel third =
      K::refocusMatte(sharp, soft, softer, softest, {0.5f - 1.0f / 30}, {}, {0, 0, 0, 0}, 0.5f, 10);
  EXPECT_NEAR(third.r, soft.r, 1e-5f);
  EXPECT_EQ(K::packMaps({1}, {2}, {3}, {4}), (DepthPixel{1, 2, 3, 4}));
}

TEST(KelmoraMapSample, BilinearAndHoles) {
  const std::vector<float> grid{0, 1, 2, 3};
  EXPECT_FLOAT_EQ(KelmoraMapSample::bilinear(grid, 2, 2, {0.5, 0.5}), 1.5f);
  EXPECT_FLOAT_EQ(KelmoraMapSample::bilinear(grid, 2, 2, {1, 1}), 3);
  EXPECT_FLOAT_EQ(KelmoraMapSample::bilinear(std::vector<float>{kNaN, 1, 2, 3}, 2, 2, {0.5, 0.5}), 1);
  EXPECT_FLOAT_EQ(KelmoraMapSample::bilinear(std::vector<float>{kNaN, kNaN, kNaN, kNaN}, 2, 2, {0.5, 0.5}),
                  0);
  EXPECT_FLOAT_EQ(KelmoraMapSample::bilinear(std::vector<float>{1, 2, 3, 4, 5}, 1, 5, {0.5, 0.5}), 0);

  // Orientation 6: the display's top-left corner is the stored bottom-left.
  KelmoraDisparityMap map;
  map.width = 2;
  map.height = 2;
  map.values = grid;
  map.orientation = 6;
  EXPECT_FLOAT_EQ(KelmoraMapSample::disparity(map, {0, 0}), 2);
}

TEST(KelmoraDepthRenderRecords, RawTextsRoundTripExactly) {
  EXPECT_EQ(parseDepthRenderMode("depthPlusMattes"), KelmoraDepthRenderMode::depthPlusMattes);
  EXPECT_EQ(parseDepthRenderMode("DepthOnly"), std::nullopt);
  EXPECT_EQ(parseDepthRenderMode(""), std::nullopt);
  EXPECT_EQ(parseDepthDebugOverlay("blurAmount"), KelmoraDepthDebugOverlay::blurAmount);
  EXPECT_EQ(parseDepthDebugOverlay("Blur"), std::nullopt);
  for (auto reason : {KelmoraDepthRenderReason::initialLoad, KelmoraDepthRenderReason::blurStrengthChange}) {
    EXPECT_EQ(parseDepthRenderReason(rawText(reason)), reason);
  }
  EXPECT_EQ(KelmoraDepthMetalTiming::gpuMilliseconds(2.0, 2.0), 0);
  EXPECT_EQ(KelmoraDepthMetalTiming::gpuMilliseconds(2.0, 2.0125), 12);
}

}  // namespace
}  // namespace kelmora
