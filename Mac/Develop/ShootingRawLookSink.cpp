/*
 * Runs decoded rows through the base look's code tables into one buffer allocated up front, then
 * hands that buffer over as a picture. `begin` sizes the buffer, `row` fills it and one of the
 * take methods moves it out, in that order. The placement kept by `begin` sends a stored row
 * straight to its upright position, so no turning pass follows.
 */
#include "Mac/Develop/ShootingRawLookSink.hpp"

#include <new>

#include "Mac/Develop/ShootingRawBaseLook.hpp"
#include "Mac/ImagePipeline/ShootingCALayerContentsBitmap.hpp"

namespace kelmora {

bool ShootingRawLookSink::begin(const RawDevelopDecoder::Placement& placement) {
  placement_ = placement;
  const int width = placement.uprightWidth(), height = placement.uprightHeight();
  // Checked before the buffer is sized; the product is then taken in `std::size_t`, which holds
  // pixel counts an `int` could not.
  if (width < 1 || height < 1 || width > ImageBitmap::maxSide || height > ImageBitmap::maxSide) return false;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  try {
    // Every pixel is written by the rows, so the memory is not cleared first.
    if (depth_ == Depth::eight) {
      bgra_ = ImageBitmap::Pixels::uninitialized(pixels * 4);
    } else {
      samples_.resize(pixels * 3);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  begun_ = true;
  return true;
}

void ShootingRawLookSink::row(int y, const float* rgb) {
  // Both count pixels, so they are scaled by 4 bytes or 3 samples. With a step of 100,
  // neighbouring stored pixels land 400 bytes apart: one below the other in an 8-bit picture 100
  // wide.
  const std::ptrdiff_t start = placement_.rowStart(y), step = placement_.step();
  if (depth_ == Depth::eight) {
    const auto codes = ShootingRawBaseLook::outputCodes();
    std::uint8_t* d = bgra_.data() + start * 4;
    for (int x = 0; x < placement_.storedWidth; ++x, d += step * 4, rgb += 3) {
      d[0] = ShootingRawBaseLook::outputCode8(codes, rgb[2]);
      d[1] = ShootingRawBaseLook::outputCode8(codes, rgb[1]);
      d[2] = ShootingRawBaseLook::outputCode8(codes, rgb[0]);
      d[3] = 255;
    }
  } else {
    const auto codes = ShootingRawBaseLook::outputCodes16();
    std::uint16_t* d = samples_.data() + start * 3;
    for (int x = 0; x < placement_.storedWidth; ++x, d += step * 3, rgb += 3) {
      for (int c = 0; c < 3; ++c) d[c] = ShootingRawBaseLook::outputCode16(codes, rgb[c]);
    }
  }
}

ImageBitmapRef ShootingRawLookSink::takeBitmap() {
  if (!begun_ || depth_ != Depth::eight) return nullptr;
  // Cleared before the buffer is moved out, so a second call gives null even when building the
  // picture fails.
  begun_ = false;
  const int width = placement_.uprightWidth();
  // Registered with the image resource manager, as the developed pictures are, so a viewer's lease on
  // it protects its RAW cache entry.
  auto made = ShootingCALayerContentsBitmap::adoptOwnBuffer(
      width, placement_.uprightHeight(), static_cast<std::size_t>(width) * 4, std::move(bgra_), {}, false);
  return made ? *made : nullptr;
}

Rgb16ImageRef ShootingRawLookSink::takeDeep() {
  if (!begun_ || depth_ != Depth::sixteen) return nullptr;
  begun_ = false;
  auto made = Rgb16Image::make(placement_.uprightWidth(), placement_.uprightHeight(), std::move(samples_));
  return made ? *made : nullptr;
}

}  // namespace kelmora
