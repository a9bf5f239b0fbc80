/*
 * Checks, builds and tears down the shared bitmaps. Two factories adopt premultiplied BGRA as it
 * was handed over, in a vector or in a raw block, and a third converts straight RGBA into a new
 * vector. Arguments are checked before a bitmap is constructed, so the view of a finished one
 * covers at least stride times height bytes. A raw block's deleter remembers the allocated size,
 * because that size decides where the block goes back to.
 */
#include "Platform/ImageIO/ImageBitmap.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "Platform/ImageIO/FloatPixels.hpp"

namespace kelmora {
namespace {

// Relaxed order is enough, since only the uniqueness of each number matters and no other data is
// published through the counter. Ids start at 1.
std::atomic<std::uint64_t> nextBitmapId{1};

// The upper bound also keeps the size arithmetic small: 65536 * 65536 * 4 is 2^34, which fits a
// 64-bit size_t.
bool validSides(std::int32_t width, std::int32_t height) {
  return width >= 1 && height >= 1 && width <= ImageBitmap::maxSide && height <= ImageBitmap::maxSide;
}

// Exact rounding of c * a / 255 without a division.
std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
  // For c = 200 and a = 128, t is 25728, t >> 8 is 100, and 25828 >> 8 gives 100 (exactly 100.39).
  // With a = 255 the colour comes back unchanged.
  const unsigned t = unsigned{c} * a + 128;
  return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

}  // namespace

// `view_` is made from the member, not from the moved-from parameter, so `pixels_` must stay
// declared before it.
ImageBitmap::ImageBitmap(std::int32_t width, std::int32_t height, std::size_t stride,
                         std::vector<std::uint8_t> pixels, std::vector<std::uint8_t> icc, bool hasAlpha,
                         ReleaseHook onLastRelease)
    : id_(nextBitmapId.fetch_add(1, std::memory_order_relaxed)),
      width_(width),
      height_(height),
      stride_(stride),
      pixels_(std::move(pixels)),
      view_(pixels_),
      icc_(std::move(icc)),
      hasAlpha_(hasAlpha),
      onLastRelease_(std::move(onLastRelease)) {}

ImageBitmap::Pixels ImageBitmap::Pixels::uninitialized(std::size_t size) {
  // A size of 0 still allocates one byte, so a null pointer only ever means a default-constructed
  // Pixels, which the factory refuses.
  const std::size_t bytes = std::max<std::size_t>(size, 1);
  void* block = bytes >= PixelBlocks::minimumBytes ? PixelBlocks::take(bytes) : std::malloc(bytes);
  if (!block) throw std::bad_alloc();
  Pixels pixels;
  // The deleter gets the allocated byte count, not `size`, so that it makes the same choice
  // between pool and heap as the allocation did.
  pixels.bytes_ = std::unique_ptr<std::uint8_t[], Release>(static_cast<std::uint8_t*>(block), Release{bytes});
  pixels.size_ = size;
  return pixels;
}

void ImageBitmap::Pixels::Release::operator()(std::uint8_t* bytes) const noexcept {
  if (size >= PixelBlocks::minimumBytes) {
    PixelBlocks::give(bytes, size);
  } else {
    std::free(bytes);
  }
}

ImageBitmap::~ImageBitmap() {
  // The pixels go first, so whoever the hook tells finds the memory already given back.
  view_ = {};
  // Swapping with a temporary frees the storage now; clear() would keep the capacity until the
  // member is destroyed, after the hook has run.
  std::vector<std::uint8_t>().swap(pixels_);
  owned_ = Pixels();
  if (onLastRelease_) onLastRelease_();
}

std::expected<ImageBitmapRef, ImageIOError> ImageBitmap::fromPremultipliedBGRA(
    std::int32_t width, std::int32_t height, std::size_t stride, std::vector<std::uint8_t> pixels,
    std::vector<std::uint8_t> iccProfile, bool hasAlpha, ReleaseHook onLastRelease) {
  if (!validSides(width, height)) return std::unexpected(ImageIOError::tooLarge);
  const std::size_t minStride = static_cast<std::size_t>(width) * 4;
  // The last row needs its full stride too: width 3, height 2 and stride 16 ask for 32 bytes,
  // although the last row uses only 12 of its 16.
  if (stride < minStride || stride % 4 != 0 || pixels.size() < stride * static_cast<std::size_t>(height)) {
    return std::unexpected(ImageIOError::tooLarge);
  }
  return ImageBitmapRef(new ImageBitmap(width, height, stride, std::move(pixels), std::move(iccProfile),
                                        hasAlpha, std::move(onLastRelease)));
}

std::expected<ImageBitmapRef, ImageIOError> ImageBitmap::fromPremultipliedBGRA(
    std::int32_t width, std::int32_t height, std::size_t stride, Pixels pixels,
    std::vector<std::uint8_t> iccProfile, bool hasAlpha, ReleaseHook onLastRelease) {
  if (!validSides(width, height)) return std::unexpected(ImageIOError::tooLarge);
  const std::size_t minStride = static_cast<std::size_t>(width) * 4;
  if (stride < minStride || stride % 4 != 0 || !pixels.bytes_ ||
      pixels.size() < stride * static_cast<std::size_t>(height)) {
    return std::unexpected(ImageIOError::tooLarge);
  }
  // Constructed with an empty vector, then pointed at the block once `owned_` holds it. Nobody
  // else can see the bitmap until the ref is returned.
  auto* bitmap =
      new ImageBitmap(width, height, stride, {}, std::move(iccProfile), hasAlpha, std::move(onLastRelease));
  bitmap->owned_ = std::move(pixels);
  bitmap->view_ = {bitmap->owned_.bytes_.get(), bitmap->owned_.size_};
  return ImageBitmapRef(bitmap);
}

std::expected<ImageBitmapRef, ImageIOError> ImageBitmap::fromStraightRGBA(
    std::int32_t width, std::int32_t height, std::span<const std::uint8_t> rgba,
    std::vector<std::uint8_t> iccProfile) {
  if (!validSides(width, height)) return std::unexpected(ImageIOError::tooLarge);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Bytes beyond the last pixel are accepted and ignored.
  if (rgba.size() < count * 4) return std::unexpected(ImageIOError::tooLarge);
  std::vector<std::uint8_t> bgra(count * 4);
  bool translucent = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* s = rgba.data() + i * 4;
    std::uint8_t* d = bgra.data() + i * 4;
    const std::uint8_t a = s[3];
    translucent = translucent || a != 255;
    // Red and blue change places here, as the source is R, G, B, A and the target B, G, R, A.
    d[0] = premultiply(s[2], a);
    d[1] = premultiply(s[1], a);
    d[2] = premultiply(s[0], a);
    d[3] = a;
  }
  return ImageBitmapRef(new ImageBitmap(width, height, static_cast<std::size_t>(width) * 4, std::move(bgra),
                                        std::move(iccProfile), translucent));
}

}  // namespace kelmora
