#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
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

// The white balance and develop settings of an opaque photo, pixel by pixel, with the same 8-bit
// rounding between the two as the viewer's order of steps, so the pixels are the viewer's own.
class RowCorrection final : public ImageRowColour {
 public:
  RowCorrection(std::optional<std::array<float, 9>> adapt, std::optional<ShootingDevelopSettings> develop,
                ShootingDevelopRender::Quality quality)
      : adapt_(adapt), develop_(std::move(develop)), quality_(quality) {}

  bool apply(const std::uint8_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride,
             int width, int rows, Layout layout) const override {
    // At most a band's rows at once: its float copy stays in cache and in the allocator's own heap.
    for (int begin = 0; begin < rows; begin += kViewerCorrectionBandRows) {
      const int count = std::min(kViewerCorrectionBandRows, rows - begin);
      if (!band(in + static_cast<std::size_t>(begin) * inStride, inStride,
                out + static_cast<std::size_t>(begin) * outStride, outStride, width, count, layout))
        return false;
    }
    return true;
  }

 private:
  void linear(const std::uint8_t* s, float* d, const Layout& layout) const {
    const float r = SrgbTransfer::linearFrom8(s[layout.red]);
    const float g = SrgbTransfer::linearFrom8(s[1]);
    const float b = SrgbTransfer::linearFrom8(s[layout.blue]);
    if (!adapt_) {
      d[0] = r, d[1] = g, d[2] = b;
      return;
    }
    const auto& m = *adapt_;
    d[0] = m[0] * r + m[1] * g + m[2] * b;
    d[1] = m[3] * r + m[4] * g + m[5] * b;
    d[2] = m[6] * r + m[7] * g + m[8] * b;
  }

  static void store(const float* v, std::uint8_t* d, const Layout& layout) {
    d[layout.red] = SrgbTransfer::encodedTo8(v[0]);
    d[1] = SrgbTransfer::encodedTo8(v[1]);
    d[layout.blue] = SrgbTransfer::encodedTo8(v[2]);
    if (layout.bytesPerPixel == 4) d[3] = 255;
  }

  bool band(const std::uint8_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride, int width,
            int rows, const Layout& layout) const {
    const auto step = static_cast<std::size_t>(layout.bytesPerPixel);
    if (!develop_) {
      for (int y = 0; y < rows; ++y) {
        const std::uint8_t* s = in + static_cast<std::size_t>(y) * inStride;
        std::uint8_t* d = out + static_cast<std::size_t>(y) * outStride;
        float v[3];
        for (int x = 0; x < width; ++x, s += step, d += step) {
          linear(s, v, layout);
          store(v, d, layout);
        }
      }
      return true;
    }
    FloatImage floats(width, rows, 3, FloatImage::uninitialized);
    if (floats.empty()) return false;
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t* s = in + static_cast<std::size_t>(y) * inStride;
      float* d = floats.row(y);
      for (int x = 0; x < width; ++x, s += step, d += 3) {
        linear(s, d, layout);
        // The white-balanced photo is an 8-bit image between the two steps in the viewer.
        if (adapt_) {
          for (int c = 0; c < 3; ++c) d[c] = SrgbTransfer::linearFrom8(SrgbTransfer::encodedTo8(d[c]));
        }
      }
    }
    // The band's own steps on this thread: its callers already run bands on every thread they have.
    ComputePool alone(1);
    const auto developed = ShootingDevelopRender::apply(floats, *develop_, quality_, std::nullopt, alone);
    if (!developed || developed->width() != width || developed->height() != rows) return false;
    for (int y = 0; y < rows; ++y) {
      const float* s = developed->row(y);
      std::uint8_t* d = out + static_cast<std::size_t>(y) * outStride;
      for (int x = 0; x < width; ++x, s += 3, d += step) store(s, d, layout);
    }
    return true;
  }

  std::optional<std::array<float, 9>> adapt_;
  std::optional<ShootingDevelopSettings> develop_;
  ShootingDevelopRender::Quality quality_;
};

// The normalised edits of a correction: nothing to do when both are absent.
struct Edits {
  std::optional<ShootingRenderedWhiteBalance> shift;
  std::optional<ShootingDevelopSettings> settings;
};

Edits normalizedEdits(const std::optional<ShootingRenderedWhiteBalance>& balance,
                      const std::optional<ShootingDevelopSettings>& develop) {
  Edits edits;
  if (balance && !balance->normalized().isNeutral()) edits.shift = balance->normalized();
  if (develop && !develop->normalized().isIdentity()) edits.settings = develop->normalized();
  return edits;
}

// The row correction of opaque sRGB pixels (the white balance reads any pixels as sRGB); null where a
// step is not per pixel at this size or the balance has no matrix.
std::shared_ptr<const RowCorrection> rowCorrectionOf(const Edits& edits, int width, int height,
                                                     ShootingDevelopRender::Quality quality) {
  if (!developIsPerPixel(edits.settings, width, height, quality)) return nullptr;
  std::optional<std::array<float, 9>> adapt;
  if (edits.shift) {
    adapt = renderedAdaptation(edits.shift->temperatureShift, edits.shift->tintShift);
    if (!adapt) return nullptr;
  }
  return std::make_shared<RowCorrection>(adapt, edits.settings, quality);
}

// The correction band by band over the whole bitmap. Null when a band fails.
ImageBitmapRef correctedInBands(const ImageBitmap& image, const RowCorrection& correction) {
  const int width = image.width(), height = image.height();
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(height));
  const auto pixels = image.pixels();
  std::atomic<bool> failed{false};
  ComputePool::shared().parallelFor(
      height,
      [&](int begin, int end) {
        if (!correction.apply(pixels.data() + static_cast<std::size_t>(begin) * image.stride(),
                              image.stride(), out.data() + static_cast<std::size_t>(begin) * stride, stride,
                              width, end - begin, ImageRowColour::bgra))
          failed = true;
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
  const Edits edits = normalizedEdits(balance, develop);
  if (!edits.shift && !edits.settings) return image;
  if (image->hasAlpha()) return correctedWhole(image, edits.shift, edits.settings, quality);
  const auto rows = rowCorrectionOf(edits, image->width(), image->height(), quality);
  if (!rows) return correctedWhole(image, edits.shift, edits.settings, quality);
  // The white balance reads the pixels as sRGB whatever their profile; the develop settings alone
  // convert to sRGB first.
  ImageBitmapRef source = image;
  if (!edits.shift && !image->iccProfile().empty()) {
    auto converted = ImageTransform::convertToSRGB(image);
    if (!converted) return image;
    source = *converted;
  }
  if (auto made = correctedInBands(*source, *rows)) return made;
  return correctedWhole(image, edits.shift, edits.settings, quality);
}

std::shared_ptr<const ImageRowColour> rowCorrection(
    const std::optional<ShootingRenderedWhiteBalance>& balance,
    const std::optional<ShootingDevelopSettings>& develop, ShootingDevelopRender::Quality quality, int width,
    int height, bool hasProfile) {
  const Edits edits = normalizedEdits(balance, develop);
  if (!edits.shift && !edits.settings) return nullptr;
  if (!edits.shift && hasProfile) return nullptr;
  return rowCorrectionOf(edits, width, height, quality);
}

}  // namespace kelmora::ShootingWorkspaceViewerCorrection
