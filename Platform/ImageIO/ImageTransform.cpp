#include "Platform/ImageIO/ImageTransform.hpp"

#include <vips/vips8>

#include <algorithm>
#include <cstring>

#include "Platform/ImageIO/ImageIORuntime.hpp"
#include "Platform/ImageIO/VipsBitmapBridge.hpp"
#include "Platform/ImageIO/VipsJpegSave.hpp"

namespace kelmora {
namespace {

using vips::VImage;

bool validSide(std::int32_t side) {
  return side >= 1 && side <= ImageBitmap::maxSide;
}

std::vector<std::uint8_t> copyOf(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

void clampPixelToAlpha(std::uint8_t* p) {
  const std::uint8_t a = p[3];
  for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], a);
}

// Lanczos overshoots at hard edges; a colour above its alpha is not a valid premultiplied pixel. Most
// rows are opaque, so four pixels' alphas are tested at once and only rows with some transparency pay
// per pixel: this runs on libvips' one write-behind thread, over every pixel of a screen-sized proxy.
void clampToAlpha(std::uint8_t* p, std::size_t pixels) {
  constexpr std::uint64_t opaquePair = 0xFF000000FF000000ULL;
  std::size_t i = 0;
  for (; i + 4 <= pixels; i += 4, p += 16) {
    std::uint64_t first = 0, second = 0;
    std::memcpy(&first, p, 8);
    std::memcpy(&second, p + 8, 8);
    if ((first & second & opaquePair) == opaquePair) continue;
    for (int k = 0; k < 4; ++k) clampPixelToAlpha(p + 4 * k);
  }
  for (; i < pixels; ++i, p += 4) clampPixelToAlpha(p);
}

// The gap libvips' resize hands its reducers: each shrinks by whole box steps first while the factor
// left stays at least this.
constexpr double kReduceGap = 2.0;

// libvips' resize of a reduction, taken apart: its vertical pass, then its horizontal one, with the same
// factors, kernel and gap, so the colours are its bytes. The vertical pass runs vector code over rows of
// bytes and costs little per band; the horizontal one is scalar and costs per band. So the alpha band
// goes between the two, where the rows are already fewer: dropped from the full-size source, as before,
// the copy cost as much as the band it saved.
VImage reduceOpaque(const VImage& source, double hscale, double vscale) {
  const auto reducer = [] {
    return VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3)->set("gap", kReduceGap);
  };
  const VImage rows = source.reducev(1.0 / vscale, reducer());
  return rows.extract_band(0, VImage::option()->set("n", 3)).reduceh(1.0 / hscale, reducer());
}

}  // namespace

ImageBitmapRef ImageTransform::applyOrientation(const ImageBitmapRef& bitmap, int orientation) {
  if (!bitmap || orientation < 2 || orientation > 8) return bitmap;
  const std::int64_t w = bitmap->width(), h = bitmap->height();
  const bool quarter = orientation >= 5;
  const std::int64_t outW = quarter ? h : w, outH = quarter ? w : h;
  const std::size_t outStride = static_cast<std::size_t>(outW) * 4;
  std::vector<std::uint8_t> out(outStride * static_cast<std::size_t>(outH));
  const auto pixels = bitmap->pixels();
  const std::size_t stride = bitmap->stride();
  for (std::int64_t y = 0; y < outH; ++y) {
    for (std::int64_t x = 0; x < outW; ++x) {
      // The stored pixel that lands at (x, y) of the upright image.
      std::int64_t sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        default:
          sx = w - 1 - y;
          sy = x;
          break;  // 8
      }
      std::memcpy(out.data() + static_cast<std::size_t>(y) * outStride + static_cast<std::size_t>(x) * 4,
                  pixels.data() + static_cast<std::size_t>(sy) * stride + static_cast<std::size_t>(sx) * 4,
                  4);
    }
  }
  auto turned = ImageBitmap::fromPremultipliedBGRA(static_cast<std::int32_t>(outW),
                                                   static_cast<std::int32_t>(outH), outStride, std::move(out),
                                                   copyOf(bitmap->iccProfile()), bitmap->hasAlpha());
  return turned ? *turned : bitmap;
}

namespace {

// The bitmap's bands resized to exactly width x height, still to be computed: its premultiplied BGRA
// (BGR alone for an opaque bitmap, whose alpha stays 255) in the bitmap's channel order. The bitmap
// must outlive the result.
VImage resizedLazily(const ImageBitmap& bitmap, std::int32_t width, std::int32_t height) {
  // Resampling does not care about channel order, so the premultiplied BGRA rows go in as they are.
  VImage source = imageio::premultipliedBGRAView(bitmap).copy(
      VImage::option()->set("interpretation", VIPS_INTERPRETATION_MULTIBAND));
  // An opaque bitmap's alpha is 255 before and after (libvips' integer kernels sum to exactly one), so
  // only its three colours need the horizontal filter and the alpha is set afterwards.
  const bool opaque = !bitmap.hasAlpha();
  const double hscale = static_cast<double>(width) / bitmap.width();
  const double vscale = static_cast<double>(height) / bitmap.height();
  VImage resized;
  if (opaque && hscale < 1.0 && vscale < 1.0) {
    resized = reduceOpaque(source, hscale, vscale);
  } else {
    if (opaque) source = source.extract_band(0, VImage::option()->set("n", 3));
    resized =
        source.resize(hscale, VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_LANCZOS3));
  }
  // Rounding inside libvips can leave a side one pixel off; the caller asked for an exact size.
  if (resized.width() != width || resized.height() != height) {
    resized = resized.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  }
  return resized;
}

}  // namespace

std::expected<ImageBitmapRef, ImageIOError> ImageTransform::resize(const ImageBitmap& bitmap,
                                                                   std::int32_t width, std::int32_t height) {
  if (!validSide(width) || !validSide(height)) return std::unexpected(ImageIOError::tooLarge);
  imageio::ensureStarted();
  try {
    const bool opaque = !bitmap.hasAlpha();
    VImage resized = resizedLazily(bitmap, width, height);
    if (opaque) resized = resized.bandjoin_const({255.0});
    if (resized.bands() != 4 || resized.format() != VIPS_FORMAT_UCHAR)
      return std::unexpected(ImageIOError::decodeFailed);
    // Written straight into the bitmap's buffer: no second whole-size copy, and no clearing pass
    // first. An opaque source resizes to alpha 255 everywhere (libvips' integer kernels sum to exactly
    // one), so no colour can overshoot its alpha and only a translucent one needs the clamp.
    return ImageBitmap::fromPremultipliedBGRA(
        width, height, static_cast<std::size_t>(width) * 4,
        imageio::writeRGBA8(resized, bitmap.hasAlpha() ? clampToAlpha : nullptr), copyOf(bitmap.iccProfile()),
        bitmap.hasAlpha());
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::unexpected(ImageIOError::decodeFailed);
  }
}

std::expected<std::vector<std::uint8_t>, ImageIOError> ImageTransform::resizeToJpeg(
    const ImageBitmap& bitmap, std::int32_t width, std::int32_t height, const ImageEncodeOptions& options) {
  if (bitmap.hasAlpha() || options.format != ImageEncodeFormat::jpeg)
    return std::unexpected(ImageIOError::unsupported);
  if (!validSide(width) || !validSide(height)) return std::unexpected(ImageIOError::tooLarge);
  imageio::ensureStarted();
  try {
    const VImage bgr = resizedLazily(bitmap, width, height);
    const VImage rgb = VImage::bandjoin({bgr.extract_band(2), bgr.extract_band(1), bgr.extract_band(0)});
    return imageio::saveJpeg(imageio::bareRGB(rgb), bitmap.iccProfile(), options, ImageIOError::decodeFailed);
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::unexpected(ImageIOError::decodeFailed);
  }
}

ImageBitmapRef ImageTransform::flatten(const ImageBitmap& bitmap, RgbColor background) {
  const auto width = static_cast<std::size_t>(bitmap.width());
  const auto height = static_cast<std::size_t>(bitmap.height());
  std::vector<std::uint8_t> pixels(width * height * 4);
  const unsigned bg[3] = {background.blue, background.green, background.red};
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* s = bitmap.pixels().data() + y * bitmap.stride();
    std::uint8_t* d = pixels.data() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x, s += 4, d += 4) {
      const unsigned inverse = 255u - s[3];
      for (int c = 0; c < 3; ++c) {
        const unsigned t = bg[c] * inverse + 128;
        const unsigned value = s[c] + ((t + (t >> 8)) >> 8);
        d[c] = static_cast<std::uint8_t>(std::min(value, 255u));
      }
      d[3] = 255;
    }
  }
  // Only sizes an existing bitmap already has are used, so creation cannot fail.
  return *ImageBitmap::fromPremultipliedBGRA(bitmap.width(), bitmap.height(), width * 4, std::move(pixels),
                                             copyOf(bitmap.iccProfile()), false);
}

std::expected<ImageBitmapRef, ImageIOError> ImageTransform::convertToSRGB(const ImageBitmapRef& bitmap) {
  if (!bitmap) return std::unexpected(ImageIOError::decodeFailed);
  if (bitmap->iccProfile().empty()) return bitmap;
  const auto& srgb = sRGBProfile();
  if (std::ranges::equal(bitmap->iccProfile(), srgb)) return bitmap;
  imageio::ensureStarted();
  const std::vector<std::uint8_t> rgba = imageio::straightRGBA(*bitmap);
  try {
    VImage image = imageio::wrapPixels(rgba, bitmap->width(), bitmap->height(), 4);
    imageio::setIccProfile(image, bitmap->iccProfile());
    VImage converted;
    try {
      converted = image.icc_transform(
          "srgb",
          VImage::option()->set("embedded", true)->set("intent", VIPS_INTENT_RELATIVE)->set("depth", 8));
      // Force the pixels now, so a profile lcms2 refuses shows up here and not in the copy below.
      converted = converted.copy_memory();
    } catch (const vips::VError&) {
      vips_error_clear();
      converted = image;
    }
    if (converted.format() != VIPS_FORMAT_UCHAR) converted = converted.cast(VIPS_FORMAT_UCHAR);
    if (converted.bands() == 3) converted = converted.bandjoin_const({255.0});
    return imageio::bitmapFromRGBA8(converted, srgb, bitmap->hasAlpha());
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::unexpected(ImageIOError::decodeFailed);
  }
}

std::expected<RgbaRaster, ImageIOError> ImageTransform::straightRGBAInSRGB(const ImageBitmapRef& bitmap) {
  auto srgb = convertToSRGB(bitmap);
  if (!srgb) return std::unexpected(srgb.error());
  RgbaRaster raster = straightRGBA(**srgb);
  raster.iccProfile = sRGBProfile();
  return raster;
}

RgbaRaster ImageTransform::straightRGBA(const ImageBitmap& bitmap) {
  RgbaRaster raster;
  raster.width = bitmap.width();
  raster.height = bitmap.height();
  raster.stride = static_cast<std::size_t>(bitmap.width()) * 4;
  raster.pixels = imageio::straightRGBA(bitmap);
  raster.iccProfile = copyOf(bitmap.iccProfile());
  return raster;
}

const std::vector<std::uint8_t>& ImageTransform::sRGBProfile() {
  return imageio::builtInSRGBProfile();
}

}  // namespace kelmora
