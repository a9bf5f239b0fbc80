// Guards the rendered-photo correction: a neutral shift must leave the decoded bitmap untouched (no
// copy, no colour change), a shift must move colours the way its slider says, and the banded road
// taken when every step is per pixel must give the pixels of the viewer's whole-image steps.
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"

#include <gtest/gtest.h>

#include "Mac/Develop/ShootingRawDevelopment.hpp"

namespace kelmora {
namespace {

// Mid-grey with equal channels, so any gap between the channels of a result comes from the shift
// alone. Input bytes go in as R, G, B, A.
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
  // Pixels come back blue first although they went in red first, so index 2 is red. Only the first
  // pixel is read, which is enough because the grey input is uniform.
  const auto px = image->pixels();
  return {px[0], px[1], px[2]};
}

TEST(ShootingWorkspaceViewerCorrection, NeutralIsTheSameBitmapAndShiftsMoveTheNeutral) {
  const auto input = grey();
  // The references are compared, not the pixels: an identical copy would fail. A missing balance
  // and a balance of 0, 0 must both hand back the input itself.
  EXPECT_EQ(ShootingWorkspaceViewerCorrection::corrected(input, std::nullopt, std::nullopt), input);
  EXPECT_EQ(
      ShootingWorkspaceViewerCorrection::corrected(input, ShootingRenderedWhiteBalance{0, 0}, std::nullopt),
      input);
  // Only the direction is checked, as an inequality between two channels, so the strength of the
  // shift may change without breaking this.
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

// Odd-sized, taller than a band, every row and column a different colour.
ImageBitmapRef colourField() {
  // A row holds 67 * 4 = 268 bytes and the image 75 rows, so a row skipped, repeated or shifted by
  // the banding lands on different colours.
  constexpr int w = 67, h = 75;
  std::vector<std::uint8_t> rgba(w * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = rgba.data() + (y * w + x) * 4;
      // The remainder makes neighbours jump: in row 0 red is 222 at x = 6, then 259 % 256 = 3 at x
      // = 7.
      p[0] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
      p[1] = static_cast<std::uint8_t>((x * 5 + y * 29) % 256);
      p[2] = static_cast<std::uint8_t>((x * 19 + y * 3 + 128) % 256);
      p[3] = 255;
    }
  }
  return *ImageBitmap::fromStraightRGBA(w, h, rgba);
}

// The expected picture is built by running the balance and then the develop over the whole image;
// the function under test gets both at once and must match it byte for byte.
TEST(ShootingWorkspaceViewerCorrection, EveryRoadGivesThePixelsOfTheViewersWholeImageSteps) {
  ShootingDevelopSettings tones;
  tones.exposure = 0.4;
  tones.contrast = 25;
  tones.saturation = -15;
  tones.whites = 30;
  tones.blacks = -20;
  tones.vibrance = 35;
  // Copied after the tones are set, so the colour mix comes on top of them.
  ShootingDevelopSettings mixed = tones;
  mixed.hsl.red.hue = 30;
  mixed.hsl.blue.saturation = -40;
  mixed.hsl.green.luminance = 25;
  ShootingDevelopSettings local = tones;
  local.shadows = 40;  // reads a blurred luminance of the whole photo
  using Q = ShootingDevelopRender::Quality;
  struct Case {
    const char* name;
    std::optional<ShootingRenderedWhiteBalance> balance;
    std::optional<ShootingDevelopSettings> develop;
    Q quality;
  };
  const Case cases[] = {
      {"balance alone", ShootingRenderedWhiteBalance{50, 10}, std::nullopt, Q::exportQuality},
      {"develop alone", std::nullopt, tones, Q::exportQuality},
      {"balance and tones", ShootingRenderedWhiteBalance{-30, -20}, tones, Q::final},
      {"balance and colour mix", ShootingRenderedWhiteBalance{70, 0}, mixed, Q::exportQuality},
      {"colour mix of a quick render", ShootingRenderedWhiteBalance{70, 0}, mixed, Q::interactive},
      {"shadows", ShootingRenderedWhiteBalance{20, 5}, local, Q::exportQuality},
  };
  const auto input = colourField();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageBitmapRef expected = input;
    if (c.balance) {
      // renderCorrected takes bare numbers, so the shift is normalized first.
      const auto shift = c.balance->normalized();
      expected = ShootingRawDevelopment::renderCorrected(input, shift.temperatureShift, shift.tintShift);
    }
    expected = ShootingDevelopRender::apply(expected, c.develop, c.quality);
    const auto got = ShootingWorkspaceViewerCorrection::corrected(input, c.balance, c.develop, c.quality);
    ASSERT_TRUE(got);
    // Each case holds a real edit, so getting the input back would mean that it was skipped.
    ASSERT_NE(got, input);
    ASSERT_EQ(got->width(), expected->width());
    ASSERT_EQ(got->height(), expected->height());
    EXPECT_FALSE(got->hasAlpha());
    EXPECT_TRUE(got->iccProfile().empty());
    // Keeping the largest difference gives one failure per case instead of one for each of up to
    // 20,100 bytes.
    int worst = 0;
    for (int y = 0; y < got->height(); ++y) {
      // Each image steps by its own stride, since the two may pad their rows differently.
      const std::uint8_t* a = got->pixels().data() + static_cast<std::size_t>(y) * got->stride();
      const std::uint8_t* b = expected->pixels().data() + static_cast<std::size_t>(y) * expected->stride();
      // Stops at the last pixel of the row, so padding bytes are never compared.
      for (int i = 0; i < got->width() * 4; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    // No rounding tolerance: a difference of 1 in one channel fails.
    EXPECT_EQ(worst, 0);
  }
}

}  // namespace
}  // namespace kelmora
