#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Platform/ImageProcessing/ColorMatrix.hpp"
#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"
#include "Platform/ImageProcessing/SrgbTransfer.hpp"
#include "Shared/Develop/ShootingColorTemperature.hpp"

namespace kelmora::ShootingWorkspaceViewerCorrection {

namespace {

// The rows worked on at once when every step is per pixel: a band's float copy (under 1 MB for a
// 2048-pixel row) stays in cache and in the allocator's own heap, where whole-image float copies
// were fresh zero-filled pages for each step of each photo.
constexpr int kViewerCorrectionBandRows = 32;

// The rendered white balance's matrix as the RAW development's rendered-photo step makes it, in the
// floats the band loop multiplies by.
std::optional<std::array<float, 9>> renderedAdaptation(double t, double n) {
  const auto adapt = ShootingRawDevelopment::renderedAdaptation(t, n);
  if (!adapt) return std::nullopt;
  std::array<float, 9> m{};
  for (std::size_t i = 0; i < 9; ++i) m[i] = static_cast<float>(adapt->m[i]);
  return m;
}

// The viewer's order of steps, each over the whole image.
ImageBitmapRef correctedWhole(const ImageBitmapRef& image,
                              const std::optional<ShootingRenderedWhiteBalance>& shift,
                              const std::optional<ShootingDevelopSettings>& develop,
                              ShootingDevelopRender::Quality quality) {
  ImageBitmapRef shifted = image;
  if (shift) {
    if (auto made = ShootingRawDevelopment::renderCorrected(image, shift->temperatureShift, shift->tintShift))
      shifted = made;
  }
  if (!develop) return shifted;
  auto developed = ShootingDevelopRender::apply(shifted, develop, quality);
  return developed ? developed : shifted;
}

// Whether each output pixel of the develop settings depends on that pixel alone at this size: not
// the highlight and shadow step (a blurred luminance of the whole photo), nor a colour mix that a
// quick render makes at a reduced size.
bool developIsPerPixel(const std::optional<ShootingDevelopSettings>& develop, int width, int height,
                       ShootingDevelopRender::Quality quality) {
  if (!develop) return true;
  const auto plan = ShootingDevelopRender::plan(*develop);
  if (plan.highlightShadow) return false;
  return !plan.hsl || ShootingDevelopRender::hslPassSize(width, height, quality) == std::array{width, height};
}

// The same steps band by band for an opaque image whose every step is per pixel, with the same
// 8-bit rounding between the white balance and the develop settings as the viewer's order, so the
// pixels are the viewer's own. Null when a band fails.
ImageBitmapRef correctedInBands(const ImageBitmap& image, const std::optional<std::array<float, 9>>& adapt,
                                const std::optional<ShootingDevelopSettings>& develop,
                                ShootingDevelopRender::Quality quality) {
  const int width = image.width(), height = image.height();
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(height));
  const auto pixels = image.pixels();
  std::atomic<bool> failed{false};
  auto linear = [&](const std::uint8_t* s, float* d) {
    const float r = SrgbTransfer::linearFrom8(s[2]);
    const float g = SrgbTransfer::linearFrom8(s[1]);
    const float b = SrgbTransfer::linearFrom8(s[0]);
    if (!adapt) {
      d[0] = r, d[1] = g, d[2] = b;
      return;
    }
    const auto& m = *adapt;
    d[0] = m[0] * r + m[1] * g + m[2] * b;
    d[1] = m[3] * r + m[4] * g + m[5] * b;
    d[2] = m[6] * r + m[7] * g + m[8] * b;
  };
  ComputePool::shared().parallelFor(
      height,
      [&](int begin, int end) {
        const int rows = end - begin;
        if (!develop) {
          for (int y = begin; y < end; ++y) {
            const std::uint8_t* s = pixels.data() + static_cast<std::size_t>(y) * image.stride();
            std::uint8_t* d = out.data() + static_cast<std::size_t>(y) * stride;
            float v[3];
            for (int x = 0; x < width; ++x, s += 4, d += 4) {
              linear(s, v);
              d[0] = SrgbTransfer::encodedTo8(v[2]);
              d[1] = SrgbTransfer::encodedTo8(v[1]);
              d[2] = SrgbTransfer::encodedTo8(v[0]);
              d[3] = 255;
            }
          }
          return;
        }
        FloatImage band(width, rows, 3, FloatImage::uninitialized);
        if (band.empty()) {
          failed = true;
          return;
        }
        for (int y = begin; y < end; ++y) {
          const std::uint8_t* s = pixels.data() + static_cast<std::size_t>(y) * image.stride();
          float* d = band.row(y - begin);
          for (int x = 0; x < width; ++x, s += 4, d += 3) {
            linear(s, d);
            // The white-balanced photo is an 8-bit image between the two steps in the viewer.
            if (adapt) {
              for (int c = 0; c < 3; ++c) d[c] = SrgbTransfer::linearFrom8(SrgbTransfer::encodedTo8(d[c]));
            }
          }
        }
        // The band's own steps on this thread: the shared pool is already busy with the bands.
        ComputePool alone(1);
        const auto developed = ShootingDevelopRender::apply(band, *develop, quality, std::nullopt, alone);
        if (!developed || developed->width() != width || developed->height() != rows) {
          failed = true;
          return;
        }
        for (int y = begin; y < end; ++y) {
          const float* s = developed->row(y - begin);
          std::uint8_t* d = out.data() + static_cast<std::size_t>(y) * stride;
          for (int x = 0; x < width; ++x, s += 3, d += 4) {
            d[0] = SrgbTransfer::encodedTo8(s[2]);
            d[1] = SrgbTransfer::encodedTo8(s[1]);
            d[2] = SrgbTransfer::encodedTo8(s[0]);
            d[3] = 255;
          }
        }
      },
      {}, kViewerCorrectionBandRows);
  if (failed) return nullptr;
  auto made = ImageBitmap::fromPremultipliedBGRA(width, height, stride, std::move(out), {}, false);
  return made ? *made : nullptr;
}

}  // namespace

ImageBitmapRef corrected(const ImageBitmapRef& image,
                         const std::optional<ShootingRenderedWhiteBalance>& balance,
                         const std::optional<ShootingDevelopSettings>& develop,
                         ShootingDevelopRender::Quality quality) {
  if (!image) return image;
  std::optional<ShootingRenderedWhiteBalance> shift;
  if (balance && !balance->normalized().isNeutral()) shift = balance->normalized();
  std::optional<ShootingDevelopSettings> settings;
  if (develop && !develop->normalized().isIdentity()) settings = develop->normalized();
  if (!shift && !settings) return image;
  if (image->hasAlpha() || !developIsPerPixel(settings, image->width(), image->height(), quality))
    return correctedWhole(image, shift, settings, quality);

  std::optional<std::array<float, 9>> adapt;
  if (shift) {
    adapt = renderedAdaptation(shift->temperatureShift, shift->tintShift);
    if (!adapt) return correctedWhole(image, shift, settings, quality);
  }
  // The white balance reads the pixels as sRGB whatever their profile; the develop settings alone
  // convert to sRGB first.
  ImageBitmapRef source = image;
  if (!shift && !image->iccProfile().empty()) {
    auto converted = ImageTransform::convertToSRGB(image);
    if (!converted) return image;
    source = *converted;
  }
  if (auto made = correctedInBands(*source, adapt, settings, quality)) return made;
  return correctedWhole(image, shift, settings, quality);
}

}  // namespace kelmora::ShootingWorkspaceViewerCorrection
