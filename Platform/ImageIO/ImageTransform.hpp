#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageIOError.hpp"
#include "Platform/ImageIO/RgbaRaster.hpp"

namespace kelmora {

// An opaque colour, 0 to 255 per channel, in the colour space of the bitmap it is used with.
struct RgbColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// Pixel operations on bitmaps. Each returns a new bitmap (with a new id) and leaves its input alone.
// Static, thread-safe, synchronous; they run on the caller's thread (libvips may use its own worker
// threads inside a call).
class ImageTransform {
 public:
  // Resamples to exactly width x height with a Lanczos-3 kernel (box pre-shrink for big reductions),
  // on premultiplied pixels so transparent edges do not darken. Keeps the colour space, profile and
  // alpha flag. tooLarge for a side below 1 or above ImageBitmap::maxSide; decodeFailed when libvips
  // fails.
  static std::expected<ImageBitmapRef, ImageIOError> resize(const ImageBitmap& bitmap, std::int32_t width,
                                                            std::int32_t height);

  // For an opaque bitmap: the JPEG ImageEncoder::encode gives for resize(bitmap, width, height), byte for
  // byte, written as the resize makes its strips (the compression of each beside the resampling of the
  // next, on libvips' threads) and without the resized bitmap. unsupported for a bitmap with alpha or
  // another format; tooLarge as resize; decodeFailed when libvips fails, encodeFailed when the
  // metadata writer refuses.
  static std::expected<std::vector<std::uint8_t>, ImageIOError> resizeToJpeg(
      const ImageBitmap& bitmap, std::int32_t width, std::int32_t height, const ImageEncodeOptions& options);

  // The bitmap turned upright from EXIF orientation `orientation` (2 to 8; 1 and invalid values give
  // the bitmap itself): orientations 5 to 8 swap width and height. For sources whose own decoder does
  // not turn them, such as RAW previews and video frames. Keeps profile and alpha flag.
  static ImageBitmapRef applyOrientation(const ImageBitmapRef& bitmap, int orientation);

  // Composites the bitmap over `background`; the result is opaque (hasAlpha false) and keeps the
  // colour space and profile. An opaque input gives the same pixels.
  static ImageBitmapRef flatten(const ImageBitmap& bitmap, RgbColor background);

  // The pixels converted from the bitmap's profile into sRGB (lcms2 through libvips, relative
  // colorimetric); the result carries the sRGB profile. A bitmap without a profile is sRGB already and
  // is returned as it is. A profile lcms2 cannot use is treated as sRGB, like a missing one.
  static std::expected<ImageBitmapRef, ImageIOError> convertToSRGB(const ImageBitmapRef& bitmap);

  // Straight RGBA samples in sRGB (converted as above), with the sRGB profile.
  static std::expected<RgbaRaster, ImageIOError> straightRGBAInSRGB(const ImageBitmapRef& bitmap);

  // The straight RGBA samples in the bitmap's own colour space, with its profile.
  static RgbaRaster straightRGBA(const ImageBitmap& bitmap);

  // The sRGB ICC profile this layer embeds and converts to (the same bytes on every call).
  static const std::vector<std::uint8_t>& sRGBProfile();
};

}  // namespace kelmora
