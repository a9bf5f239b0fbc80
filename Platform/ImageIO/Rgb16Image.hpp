#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ImageIO/FloatPixels.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageIOError.hpp"

namespace kelmora {

class Rgb16Image;
// Immutable and shared, as bitmaps are.
using Rgb16ImageRef = std::shared_ptr<const Rgb16Image>;
// Samples for an Rgb16Image, not zeroed on allocation (its maker writes every one).
using Rgb16Samples = std::vector<std::uint16_t, UninitializedAllocator<std::uint16_t>>;

// An opaque, upright picture at 16 bits per channel: R, G, B samples (0 black, 65535 full), rows
// packed, encoded as a bitmap's are, in the colour space of `iccProfile()` (empty = sRGB). What a RAW
// develop gives the outputs that keep 16 bits (PNG, TIFF); everything else takes `bitmap()`.
// Immutable after creation, so any thread may read it.
class Rgb16Image {
 public:
  // tooLarge for a side below 1 or above ImageBitmap::maxSide, or samples other than width × height × 3.
  static std::expected<Rgb16ImageRef, ImageIOError> make(std::int32_t width, std::int32_t height,
                                                         Rgb16Samples samples,
                                                         std::vector<std::uint8_t> iccProfile = {});

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::span<const std::uint16_t> samples() const { return samples_; }
  std::span<const std::uint8_t> iccProfile() const { return icc_; }

  // The same picture at 8 bits (each sample rounded to the nearest of 256 steps); null when the
  // memory cannot be had.
  ImageBitmapRef bitmap() const;

  Rgb16Image(const Rgb16Image&) = delete;
  Rgb16Image& operator=(const Rgb16Image&) = delete;

 private:
  Rgb16Image(std::int32_t width, std::int32_t height, Rgb16Samples samples, std::vector<std::uint8_t> icc);
  std::int32_t width_;
  std::int32_t height_;
  Rgb16Samples samples_;
  std::vector<std::uint8_t> icc_;
};

}  // namespace kelmora
