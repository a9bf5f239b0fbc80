/*
 * Holds 16-bit RGB samples behind a shared, constant handle and converts them to an 8-bit bitmap
 * on request. make is the way in: it checks the dimensions against the sample count, which lets
 * bitmap walk the buffer without further bounds checks. Each bitmap call converts afresh and keeps
 * nothing.
 */
#include "Platform/ImageIO/Rgb16Image.hpp"

#include <new>

namespace kelmora {

Rgb16Image::Rgb16Image(std::int32_t width, std::int32_t height, Rgb16Samples samples,
                       std::vector<std::uint8_t> icc)
    : width_(width), height_(height), samples_(std::move(samples)), icc_(std::move(icc)) {}

std::expected<Rgb16ImageRef, ImageIOError> Rgb16Image::make(std::int32_t width, std::int32_t height,
                                                            Rgb16Samples samples,
                                                            std::vector<std::uint8_t> iccProfile) {
  // The side tests come first, so a negative side is never cast to an unsigned size.
  if (width < 1 || height < 1 || width > ImageBitmap::maxSide || height > ImageBitmap::maxSide ||
      samples.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return std::unexpected(ImageIOError::tooLarge);
  }
  // The constructor is private, out of std::make_shared's reach.
  return Rgb16ImageRef(new Rgb16Image(width, height, std::move(samples), std::move(iccProfile)));
}

ImageBitmapRef Rgb16Image::bitmap() const {
  const std::size_t pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  ImageBitmap::Pixels bgra;
  try {
    bgra = ImageBitmap::Pixels::uninitialized(pixels * 4);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // v × 255 / 65535, to the nearest step.
  const auto eight = [](std::uint16_t v) {
    // 32768 gives (8355840 + 32767) / 65535 = 128; the largest sum, 16744192, fits in 32 bits.
    return static_cast<std::uint8_t>((unsigned{v} * 255 + 32767) / 65535);
  };
  const std::uint16_t* s = samples_.data();
  std::uint8_t* d = bgra.data();
  for (std::size_t i = 0; i < pixels; ++i, s += 3, d += 4) {
    d[0] = eight(s[2]);
    d[1] = eight(s[1]);
    d[2] = eight(s[0]);
    d[3] = 255;
  }
  auto made = ImageBitmap::fromPremultipliedBGRA(width_, height_, static_cast<std::size_t>(width_) * 4,
                                                 std::move(bgra), icc_, false);
  return made ? *made : nullptr;
}

}  // namespace kelmora
