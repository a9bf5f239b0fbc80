/*
 * Builds, splits and cuts packed float images, and keeps a small shelf of used ones for reuse.
 * Constructors check their arguments before setting a member, so a refused shape leaves sides,
 * channels and pixels all empty. Working images go round in a circle: take moves one out, a pass
 * fills it, and give moves it back. The shelf's list and its byte total change together under one
 * lock.
 */
#include "Platform/ImageProcessing/FloatImage.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace kelmora {

FloatImage::FloatImage(int width, int height, int channels) {
  if (width < 1 || height < 1 || (channels != 1 && channels != 3 && channels != 4)) return;
  width_ = width;
  height_ = height;
  channels_ = channels;
  pixels_.assign(rowLength() * static_cast<std::size_t>(height), 0.0f);
}

FloatImage::FloatImage(int width, int height, int channels, Uninitialized) {
  if (width < 1 || height < 1 || (channels != 1 && channels != 3 && channels != 4)) return;
  width_ = width;
  height_ = height;
  channels_ = channels;
  pixels_.resize(rowLength() * static_cast<std::size_t>(height));
}

FloatImage::FloatImage(int width, int height, int channels, FloatPixels&& pixels) {
  if (width < 1 || height < 1 || (channels != 1 && channels != 3 && channels != 4)) return;
  // Multiplied in size_t, since the product of the three ints could overflow int.
  if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                           static_cast<std::size_t>(channels)) {
    return;
  }
  width_ = width;
  height_ = height;
  channels_ = channels;
  pixels_ = std::move(pixels);
}

FloatImage FloatImage::plane(int channel) const {
  if (channel < 0 || channel >= channels_) return {};
  FloatImage out(width_, height_, 1, uninitialized);
  const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  // With 3 channels, channel 1 of pixel 2 is sample 2 * 3 + 1 = 7.
  for (std::size_t i = 0; i < count; ++i) out.pixels_[i] = pixels_[i * channels_ + channel];
  return out;
}

bool FloatImage::setPlane(int channel, const FloatImage& plane) {
  if (channel < 0 || channel >= channels_ || plane.channels_ != 1 || plane.width_ != width_ ||
      plane.height_ != height_) {
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  for (std::size_t i = 0; i < count; ++i) pixels_[i * channels_ + channel] = plane.pixels_[i];
  return true;
}

FloatImage FloatImage::cropped(int x, int y, int width, int height) const {
  // A start left of the image is cut off, not shifted: x = -10 with width 30 leaves columns 0 to
  // 19.
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = std::min(x + width, width_);
  const int y1 = std::min(y + height, height_);
  if (x1 <= x0 || y1 <= y0) return {};
  FloatImage out(x1 - x0, y1 - y0, channels_, uninitialized);
  for (int row = y0; row < y1; ++row) {
    std::memcpy(out.row(row - y0), pixel(x0, row), out.rowLength() * sizeof(float));
  }
  return out;
}

namespace ScratchImages {
namespace {

struct Shelf {
  std::mutex lock;
  std::deque<FloatImage> images;  // oldest first
  std::size_t bytes = 0;
};

Shelf& shelf() {
  static Shelf* kept = new Shelf;  // never destroyed: images may be given back during exit
  return *kept;
}

}  // namespace

FloatImage take(int width, int height, int channels) {
  {
    Shelf& s = shelf();
    const std::lock_guard lock(s.lock);
    // Searched from the newest end; the shape must match exactly, as a kept image is handed out
    // without resizing.
    for (auto it = s.images.rbegin(); it != s.images.rend(); ++it) {
      if (it->width() != width || it->height() != height || it->channels() != channels) continue;
      FloatImage image = std::move(*it);
      s.bytes -= image.byteCount();
      // erase needs a forward iterator, and a reverse iterator's base() lies one element past it,
      // hence the step with next.
      s.images.erase(std::next(it).base());
      return image;
    }
  }
  return FloatImage(width, height, channels, FloatImage::uninitialized);
}

void give(FloatImage&& image) {
  FloatImage kept = std::move(image);
  if (kept.empty() || kept.byteCount() >= PixelBlocks::minimumBytes) return;
  // Declared before the lock, so evicted images are freed after it is released and other threads
  // do not wait for that.
  std::deque<FloatImage> released;
  {
    Shelf& s = shelf();
    const std::lock_guard lock(s.lock);
    s.bytes += kept.byteCount();
    s.images.push_back(std::move(kept));
    // A ninth image pushes out the first, and a large one may push out several until the total
    // fits.
    while (s.images.size() > keptImages || s.bytes > keptBytes) {
      s.bytes -= s.images.front().byteCount();
      released.push_back(std::move(s.images.front()));
      s.images.pop_front();
    }
  }
}

void releaseAll() {
  // Outlives the lock as in give, so the swap is all that happens under it.
  std::deque<FloatImage> released;
  Shelf& s = shelf();
  const std::lock_guard lock(s.lock);
  released.swap(s.images);
  s.bytes = 0;
}

}  // namespace ScratchImages

}  // namespace kelmora
