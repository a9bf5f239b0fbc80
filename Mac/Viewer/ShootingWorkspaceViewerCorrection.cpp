#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kelmora::ShootingWorkspaceViewerCorrection {
namespace {

struct Rgb {
  double r, g, b;
};

// The colour of a black body of `kelvin`, in linear sRGB with green 1 (a fit of Planck's law, good
// from 1000 K to 40000 K, which spans every shift a slider allows).
Rgb blackBody(double kelvin) {
  const double t = std::clamp(kelvin, 1000.0, 40000.0) / 100.0;
  double r = t <= 66 ? 255 : 329.698727446 * std::pow(t - 60, -0.1332047592);
  double g = t <= 66 ? 99.4708025861 * std::log(t) - 161.1195681661
                     : 288.1221695283 * std::pow(t - 60, -0.0755148492);
  double b = t >= 66 ? 255 : (t <= 19 ? 0 : 138.5177312231 * std::log(t - 10) - 305.0447927307);
  auto linear = [](double v) {
    const double c = std::clamp(v, 1.0, 255.0) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const Rgb rgb{linear(r), linear(g), linear(b)};
  return {rgb.r / rgb.g, 1.0, rgb.b / rgb.g};
}

std::array<std::uint8_t, 256> curve(double gain) {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const double c = i / 255.0;
    const double lin = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    const double out = std::clamp(lin * gain, 0.0, 1.0);
    const double enc = out <= 0.0031308 ? out * 12.92 : 1.055 * std::pow(out, 1 / 2.4) - 0.055;
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(enc * 255));
  }
  return table;
}

ImageBitmapRef whiteBalanced(const ImageBitmapRef& image, const ShootingRenderedWhiteBalance& balance) {
  const ShootingRenderedWhiteBalance shift = balance.normalized();
  if (shift.isNeutral()) return image;
  const auto [targetKelvin, targetTint] = shift.targetNeutral();
  const Rgb reference = blackBody(ShootingRenderedWhiteBalance::referenceKelvin);
  const Rgb target = blackBody(targetKelvin);
  // A warmer target neutral makes the picture warmer: divide out the target's colour cast.
  double gr = reference.r / target.r;
  double gb = reference.b / target.b;
  double gg = 1.0 / (1.0 + targetTint / 100.0);  // positive tint moves toward magenta
  const double top = std::max({gr, gg, gb});
  gr /= top;
  gg /= top;
  gb /= top;
  const auto red = curve(gr), green = curve(gg), blue = curve(gb);
  const std::size_t stride = image->stride();
  std::vector<std::uint8_t> pixels(image->pixels().begin(), image->pixels().end());
  for (std::int32_t y = 0; y < image->height(); ++y) {
    std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * stride;
    for (std::int32_t x = 0; x < image->width(); ++x) {
      std::uint8_t* px = row + static_cast<std::size_t>(x) * 4;
      const std::uint8_t alpha = px[3];
      px[0] = std::min(blue[px[0]], alpha);
      px[1] = std::min(green[px[1]], alpha);
      px[2] = std::min(red[px[2]], alpha);
    }
  }
  std::vector<std::uint8_t> icc(image->iccProfile().begin(), image->iccProfile().end());
  auto made = ImageBitmap::fromPremultipliedBGRA(image->width(), image->height(), stride, std::move(pixels),
                                                 std::move(icc), image->hasAlpha());
  return made ? *made : image;
}

}  // namespace

ImageBitmapRef corrected(const ImageBitmapRef& image,
                         const std::optional<ShootingRenderedWhiteBalance>& balance,
                         const std::optional<ShootingDevelopSettings>& develop,
                         ShootingDevelopRender::Quality quality) {
  if (!image) return image;
  const ImageBitmapRef shifted = balance ? whiteBalanced(image, *balance) : image;
  if (!develop || develop->normalized().isIdentity()) return shifted;
  auto developed = ShootingDevelopRender::apply(shifted, develop->normalized(), quality);
  return developed ? developed : shifted;
}

}  // namespace kelmora::ShootingWorkspaceViewerCorrection
