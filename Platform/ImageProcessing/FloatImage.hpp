#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ImageIO/FloatPixels.hpp"

namespace kelmora {

// A float32 image with 1, 3 or 4 interleaved channels, rows packed without padding (row y starts at
// y * width * channels). Colour images hold extended linear sRGB (D65): values are not clamped, so
// negative and above-one components survive until output. A one-channel image serves as a plane
// (a mask, a luminance or a depth map). A plain value: copying copies the pixels; it is not shared
// between threads while one of them writes it.
class FloatImage {
 public:
  FloatImage() = default;
  // A zero-filled image. A width, height or channel count out of range (sides below 1, channels
  // other than 1, 3 or 4) gives the empty image.
  FloatImage(int width, int height, int channels);
  // The same without filling: for a pass that writes every sample (in parallel, so the pages are
  // first touched by the threads that fill them).
  struct Uninitialized {};
  static constexpr Uninitialized uninitialized{};
  FloatImage(int width, int height, int channels, Uninitialized);
  // Takes `pixels` (width × height × channels samples, rows packed) without copying; the empty image
  // when the sizes do not match.
  FloatImage(int width, int height, int channels, FloatPixels&& pixels);

  bool empty() const { return pixels_.empty(); }
  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return channels_; }
  std::size_t rowLength() const {
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(channels_);
  }
  std::size_t byteCount() const { return pixels_.size() * sizeof(float); }

  float* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * rowLength(); }
  const float* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * rowLength(); }
  float* pixel(int x, int y) {
    return row(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels_);
  }
  const float* pixel(int x, int y) const {
    return row(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels_);
  }
  std::span<float> samples() { return pixels_; }
  std::span<const float> samples() const { return pixels_; }

  // Channel `channel` as a one-channel image; the empty image for a channel out of range.
  FloatImage plane(int channel) const;
  // Writes a one-channel image of the same size into channel `channel`; false (nothing written) when
  // sizes or the channel do not fit.
  bool setPlane(int channel, const FloatImage& plane);
  // The rectangle [x, x + width) × [y, y + height), cut to the image; empty when nothing is left.
  FloatImage cropped(int x, int y, int width, int height) const;

 private:
  int width_ = 0;
  int height_ = 0;
  int channels_ = 0;
  FloatPixels pixels_;
};

// Small working images (a reduced mask, an HSL-size copy) kept between renders: below the size that
// PixelBlocks keeps, a fresh buffer still costs a page fault per 4 KiB on first touch, several
// milliseconds a megabyte on a virtual machine, and a slider's drafts ask for the same shapes on every
// move. At most `keptImages` images and `keptBytes` in all (the oldest go first). Thread-safe.
namespace ScratchImages {
inline constexpr std::size_t keptImages = 8;
inline constexpr std::size_t keptBytes = std::size_t{32} << 20;
// A width × height × channels image with its samples unset: a kept one of that shape, or a new one
// (the empty image for a shape FloatImage refuses).
FloatImage take(int width, int height, int channels);
// Keeps `image` for the next `take` of its shape; an empty one, or one as large as PixelBlocks keeps,
// is dropped.
void give(FloatImage&& image);
// Drops every kept image.
void releaseAll();
}  // namespace ScratchImages

}  // namespace kelmora
