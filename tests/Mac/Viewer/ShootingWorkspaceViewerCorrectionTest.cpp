// Guards the rendered-photo correction: a neutral shift must leave the decoded bitmap untouched (no
// copy, no colour change), and a shift must move colours the way its slider says.
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

ImageBitmapRef grey() {
  std::vector<std::uint8_t> rgba(8 * 8 * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = rgba[i + 1] = rgba[i + 2] = 128;
    rgba[i + 3] = 255;
  }
  return *ImageBitmap::fromStraightRGBA(8, 8, rgba);
}

// B, G, R of the first pixel.
std::array<int, 3> bgr(const ImageBitmapRef& image) {
  const auto px = image->pixels();
  return {px[0], px[1], px[2]};
}

TEST(ShootingWorkspaceViewerCorrection, NeutralIsTheSameBitmapAndShiftsMoveTheNeutral) {
  const auto input = grey();
  EXPECT_EQ(ShootingWorkspaceViewerCorrection::corrected(input, std::nullopt, std::nullopt), input);
  EXPECT_EQ(
      ShootingWorkspaceViewerCorrection::corrected(input, ShootingRenderedWhiteBalance{0, 0}, std::nullopt),
      input);
  const auto warmer =
      bgr(ShootingWorkspaceViewerCorrection::corrected(input, ShootingRenderedWhiteBalance{50, 0}, {}));
  EXPECT_GT(warmer[2], warmer[0]);  // red above blue
  const auto cooler =
      bgr(ShootingWorkspaceViewerCorrection::corrected(input, ShootingRenderedWhiteBalance{-50, 0}, {}));
  EXPECT_LT(cooler[2], cooler[0]);
  const auto magenta =
      bgr(ShootingWorkspaceViewerCorrection::corrected(input, ShootingRenderedWhiteBalance{0, 40}, {}));
  EXPECT_LT(magenta[1], magenta[2]);  // green below red
  // Out-of-range shifts clamp: 150 renders as 100.
  EXPECT_EQ(
      bgr(ShootingWorkspaceViewerCorrection::corrected(input, ShootingRenderedWhiteBalance{150, 0}, {})),
      bgr(ShootingWorkspaceViewerCorrection::corrected(input, ShootingRenderedWhiteBalance{100, 0}, {})));
}

}  // namespace
}  // namespace kelmora
