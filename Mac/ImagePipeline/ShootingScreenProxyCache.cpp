/*
 * Holds recent screen-sized copies of large bitmaps in memory, and makes such copies. The cache
 * and the maker never call each other: a caller that wants both looks up with cached, makes the
 * proxy on a miss, and stores it with the same source and maxEdge, since the two together form the
 * key. The maker keeps no state between calls.
 */
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Mac/ImagePipeline/ShootingCostCache.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Shared/Viewer/ShootingViewerDocumentSize.hpp"

namespace kelmora {

namespace {
// Built on first use and never destroyed, so code still running during exit cannot meet a dead
// cache.
ShootingCostCache<ImageBitmapRef>& proxies() {
  static auto* cache = new ShootingCostCache<ImageBitmapRef>(ShootingScreenProxyCache::byteLimit,
                                                             ShootingScreenProxyCache::countLimit);
  return *cache;
}
}  // namespace

std::string ShootingScreenProxyCache::key(const ImageBitmap& source, std::int64_t maxEdge) {
  return fmt::format("{}|{}", source.id(), maxEdge);
}

std::optional<ImageBitmapRef> ShootingScreenProxyCache::cached(const ImageBitmap& source,
                                                               std::int64_t maxEdge) {
  return proxies().get(key(source, maxEdge));
}

void ShootingScreenProxyCache::store(const ImageBitmapRef& proxy, const ImageBitmap& source,
                                     std::int64_t maxEdge) {
  if (!proxy) return;
  // The first factor is widened so that the whole product is computed in 64 bits. A 3200 x 2133
  // proxy costs 27,302,400 bytes: three fit within byteLimit and a fourth does not, so for proxies
  // of that size the byte limit is reached before countLimit.
  const std::int64_t cost = std::int64_t{proxy->width()} * proxy->height() * 4;
  // The floor of 1 keeps an entry without pixels from being free of cost.
  proxies().set(key(source, maxEdge), proxy, cost > 0 ? cost : 1);
}

void ShootingScreenProxyCache::removeAll() {
  proxies().removeAll();
}
std::int64_t ShootingScreenProxyCache::totalCost() {
  return proxies().totalCost();
}
std::size_t ShootingScreenProxyCache::count() {
  return proxies().count();
}

namespace ShootingScreenProxyMaker {

namespace {
// Fills only the output rows from rowBegin up to but not including rowEnd, so bands that do not
// overlap can run at once without a lock.
void halveRows(const ImageBitmap& src, std::uint8_t* dst, std::size_t dstStride, std::int32_t dstWidth,
               std::int32_t rowBegin, std::int32_t rowEnd) {
  const std::uint8_t* base = src.pixels().data();
  const std::size_t stride = src.stride();
  const std::int32_t lastY = src.height() - 1;
  // Whole 2 x 2 blocks; an odd last column pairs with itself.
  const std::int32_t pairs = src.width() / 2;
  for (std::int32_t y = rowBegin; y < rowEnd; ++y) {
    const std::uint8_t* r0 = base + static_cast<std::size_t>(2 * y) * stride;
    // Clamping makes an odd last row pair with itself: with 5 source rows, output row 2 reads row
    // 4 twice, not a row 5 beyond the buffer.
    const std::uint8_t* r1 = base + static_cast<std::size_t>(std::min(2 * y + 1, lastY)) * stride;
    std::uint8_t* out = dst + static_cast<std::size_t>(y) * dstStride;
    for (std::int32_t x = 0; x < pairs; ++x) {
      const std::uint8_t* a0 = r0 + 8 * x;
      const std::uint8_t* a1 = r1 + 8 * x;
      std::uint8_t* o = out + 4 * x;
      for (int c = 0; c < 4; ++c) {
        // Adding 2 before the shift rounds to nearest: 10, 11, 11 and 11 sum to 43, and 45 >> 2
        // gives 11 where plain truncation would give 10. The channels are premultiplied, so fully
        // transparent pixels add no colour to the average.
        o[c] = static_cast<std::uint8_t>((unsigned{a0[c]} + a0[c + 4] + a1[c] + a1[c + 4] + 2) >> 2);
      }
    }
    if (pairs < dstWidth) {
      const std::uint8_t* a0 = r0 + 8 * pairs;
      const std::uint8_t* a1 = r1 + 8 * pairs;
      std::uint8_t* o = out + 4 * pairs;
      for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>((2u * a0[c] + 2u * a1[c] + 2) >> 2);
    }
  }
}
}  // namespace

ImageBitmapRef halve(const ImageBitmap& source) {
  const std::int32_t w = std::max((source.width() + 1) / 2, 1);
  const std::int32_t h = std::max((source.height() + 1) / 2, 1);
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(h));
  // One band per 256 output rows, from 1 to 8, so small images start no thread. With h = 1000
  // there are 3 bands: rows 0 to 333, 333 to 666 and 666 to 1000, each end excluded.
  const std::int32_t bands = std::clamp<std::int32_t>(h / 256, 1, 8);
  // Declared after pixels, so if starting a thread throws, the jthreads are joined before the
  // buffer they write to is freed.
  std::vector<std::jthread> workers;
  for (std::int32_t band = 1; band < bands; ++band) {
    workers.emplace_back(halveRows, std::cref(source), pixels.data(), stride, w, h * band / bands,
                         h * (band + 1) / bands);
  }
  halveRows(source, pixels.data(), stride, w, 0, h / bands);
  // Must come before pixels is moved into the bitmap, as the workers write through its raw
  // pointer.
  workers.clear();  // joins
  // The bytes are averaged without any colour conversion, so the source's profile still describes
  // the result.
  std::vector<std::uint8_t> icc(source.iccProfile().begin(), source.iccProfile().end());
  return *ImageBitmap::fromPremultipliedBGRA(w, h, stride, std::move(pixels), std::move(icc),
                                             source.hasAlpha());
}

ImageBitmapRef makeScreenProxyCGImage(const ImageBitmapRef& source, std::int64_t maxEdge) {
  if (!source) return source;
  const auto [tw, th] =
      ShootingViewerDocumentSize::screenProxyPixelSize(source->width(), source->height(), maxEdge);
  // Returns the same object, not a copy, and without converting it to sRGB.
  if (tw == source->width() && th == source->height()) return source;
  // One libvips resize: it box-shrinks by the integer part and finishes with Lanczos in the same
  // pipeline, so no intermediate bitmap is held and the source is read once.
  auto drawn = ImageTransform::resize(*source, static_cast<std::int32_t>(tw), static_cast<std::int32_t>(th));
  if (!drawn) return source;
  // Converting after the resize touches only the reduced pixels. If it fails, the resized bitmap
  // is returned in the colour space it has.
  auto srgb = ImageTransform::convertToSRGB(*drawn);
  return srgb ? *srgb : *drawn;
}

}  // namespace ShootingScreenProxyMaker

}  // namespace kelmora
