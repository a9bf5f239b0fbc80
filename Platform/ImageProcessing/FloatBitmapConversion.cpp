/*
 * Converts between 8-bit BGRA rows and linear float rows, swapping blue and red on the way. Opaque
 * output runs through one template loop that takes the encoding curve as a function object, either
 * the sRGB function or a caller's table. Output with alpha has its own loop, since colour must be
 * divided by alpha before the curve and multiplied again after it. Rows are spread over the pool,
 * a band writes pixels of its own rows only, and a cancelled pass yields no bitmap.
 */
#include "Platform/ImageProcessing/FloatBitmapConversion.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "Platform/ImageProcessing/SrgbTransfer.hpp"

namespace kelmora::FloatBitmapConversion {

// The source steps four bytes a pixel in either case, while the target steps three or four floats.
// A size that FloatImage refuses also gives nothing.
std::optional<FloatImage> linearFromBitmap(const ImageBitmap& bitmap, ComputePool& pool,
                                           const CancelCheck& cancel) {
  const int channels = bitmap.hasAlpha() ? 4 : 3;
  FloatImage out(bitmap.width(), bitmap.height(), channels);
  if (out.empty()) return std::nullopt;
  const auto pixels = bitmap.pixels();
  const bool done = pool.parallelFor(
      bitmap.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          const std::uint8_t* s = pixels.data() + static_cast<std::size_t>(y) * bitmap.stride();
          float* d = out.row(y);
          for (int x = 0; x < bitmap.width(); ++x, s += 4, d += channels) {
            const std::uint8_t a = s[3];
            if (channels == 3) {
              d[0] = SrgbTransfer::linearFrom8(s[2]);
              d[1] = SrgbTransfer::linearFrom8(s[1]);
              d[2] = SrgbTransfer::linearFrom8(s[0]);
              continue;
            }
            const float alpha = a / 255.0f;
            d[3] = alpha;
            // Zero alpha leaves no straight colour to recover, and the division below would be by
            // zero.
            if (a == 0) {
              d[0] = d[1] = d[2] = 0.0f;
              continue;
            }
            // Straight encoded value first: the curve applies to colour, not to colour times alpha.
            auto channel = [&](std::uint8_t c) {
              // Byte 64 under alpha 128 is straight 64 / 128 = 0.5, which goes through the curve
              // and is then scaled by 0.502. The cap handles a byte above its alpha, say 130 under
              // 128, and quotients rounded just past 1.
              return SrgbTransfer::toLinear(std::min(1.0f, c / 255.0f / alpha)) * alpha;
            };
            d[0] = channel(s[2]);
            d[1] = channel(s[1]);
            d[2] = channel(s[0]);
          }
        }
      },
      cancel);
  if (!done) return std::nullopt;
  return out;
}

namespace {

// Writes the opaque form of `image` into `bgra`, rows `rowBytes` apart, with `code` giving each linear
// component's 8-bit value. The caller has checked the sizes.
template <typename Code>
bool writeOpaqueWith(const FloatImage& image, std::uint8_t* bgra, std::size_t rowBytes, ComputePool& pool,
                     const CancelCheck& cancel, const Code& code) {
  const int channels = image.channels();
  return pool.parallelFor(
      image.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          const float* s = image.row(y);
          std::uint8_t* d = bgra + static_cast<std::size_t>(y) * rowBytes;
          for (int x = 0; x < image.width(); ++x, s += channels, d += 4) {
            d[0] = code(s[2]);
            d[1] = code(s[1]);
            d[2] = code(s[0]);
            d[3] = 255;
          }
        }
      },
      cancel);
}

// Three channels are the least, because the loop reads s[0] to s[2] and would run past the samples
// of a one-channel row.
bool fitsBitmap(const FloatImage& image) {
  return !image.empty() && image.channels() >= 3 && image.width() <= ImageBitmap::maxSide &&
         image.height() <= ImageBitmap::maxSide;
}

// The opaque bitmap with `code` giving each linear component's 8-bit value.
template <typename Code>
ImageBitmapRef opaqueBitmapWith(const FloatImage& image, ComputePool& pool, const CancelCheck& cancel,
                                const Code& code) {
  if (!fitsBitmap(image)) return nullptr;
  const std::size_t stride = static_cast<std::size_t>(image.width()) * 4;
  // Every byte is written below, by the threads of the rows.
  auto bgra = ImageBitmap::Pixels::uninitialized(stride * static_cast<std::size_t>(image.height()));
  // The buffer starts unset, so a cancelled pass must drop it here: some rows may never have been
  // written.
  if (!writeOpaqueWith(image, bgra.data(), stride, pool, cancel, code)) return nullptr;
  auto bitmap =
      ImageBitmap::fromPremultipliedBGRA(image.width(), image.height(), stride, std::move(bgra), {}, false);
  return bitmap ? *bitmap : nullptr;
}

// Linear 0…1 to the code table's entry: clamped, NaN as 0, rounded half away from zero as lround does
// (exactly, in double), without the library call.
struct TableCode {
  // Borrowed, so the caller's table must outlive the pass; `last` is its highest index as a float.
  std::span<const std::uint8_t> codes;
  float last;
  std::uint8_t operator()(float v) const {
    // NaN is replaced first, as clamp would hand it through and converting it to an index is
    // undefined.
    const float clamped = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
    // With 256 codes, 0.5 becomes 127.5 + 0.5 = 128, so entry 128; 1.0 gives 255.5, cut to 255,
    // the last entry.
    return codes[static_cast<std::size_t>(static_cast<double>(clamped * last) + 0.5)];
  }
};

}  // namespace

ImageBitmapRef opaqueBitmap(const FloatImage& image, ComputePool& pool, const CancelCheck& cancel) {
  return opaqueBitmapWith(image, pool, cancel, [](float v) { return SrgbTransfer::encodedTo8(v); });
}

ImageBitmapRef opaqueBitmap(const FloatImage& image, std::span<const std::uint8_t> codes, ComputePool& pool,
                            const CancelCheck& cancel) {
  if (codes.size() < 2) return nullptr;
  return opaqueBitmapWith(image, pool, cancel, TableCode{codes, static_cast<float>(codes.size() - 1)});
}

bool writeOpaque(const FloatImage& image, std::span<const std::uint8_t> codes, std::span<std::uint8_t> bgra,
                 std::size_t rowBytes, ComputePool& pool, const CancelCheck& cancel) {
  if (codes.size() < 2 || !fitsBitmap(image)) return false;
  const auto width = static_cast<std::size_t>(image.width());
  const auto height = static_cast<std::size_t>(image.height());
  // The last row needs only its pixels, not a full rowBytes: width 10, height 3 and rowBytes 64
  // need 64 * 2 + 40 = 168 bytes. The image check above has ruled out height 0, which would wrap
  // in height - 1.
  if (rowBytes < width * 4 || bgra.size() < rowBytes * (height - 1) + width * 4) return false;
  return writeOpaqueWith(image, bgra.data(), rowBytes, pool, cancel,
                         TableCode{codes, static_cast<float>(codes.size() - 1)});
}

ImageBitmapRef bitmap(const FloatImage& image, ComputePool& pool, const CancelCheck& cancel) {
  // An empty image has zero channels and so takes this path too, where the size check gives null.
  if (image.channels() != 4) return opaqueBitmap(image, pool, cancel);
  if (image.width() > ImageBitmap::maxSide || image.height() > ImageBitmap::maxSide) return nullptr;
  const std::size_t stride = static_cast<std::size_t>(image.width()) * 4;
  // Every byte is written below, by the threads of the rows.
  auto bgra = ImageBitmap::Pixels::uninitialized(stride * static_cast<std::size_t>(image.height()));
  std::atomic<bool> translucent{false};
  const bool done = pool.parallelFor(
      image.height(),
      [&](int begin, int end) {
        bool seen = false;
        for (int y = begin; y < end; ++y) {
          const float* s = image.row(y);
          std::uint8_t* d = bgra.data() + static_cast<std::size_t>(y) * stride;
          for (int x = 0; x < image.width(); ++x, s += 4, d += 4) {
            const float alpha = std::clamp(s[3], 0.0f, 1.0f);
            // Opacity is judged on the rounded byte: alpha 0.999 gives 254.7, so 255, and counts
            // as opaque.
            const auto a = static_cast<std::uint8_t>(std::lround(alpha * 255.0f));
            seen = seen || a != 255;
            // Alpha below half a step, such as 0.001 (0.255 of a step), is written as fully clear.
            // Past this test alpha is at least about 0.002, so the division below is never by
            // zero.
            if (a == 0) {
              d[0] = d[1] = d[2] = d[3] = 0;
              continue;
            }
            auto channel = [&](float premultiplied) {
              const float encoded = std::clamp(SrgbTransfer::toEncoded(premultiplied / alpha), 0.0f, 1.0f);
              // Scaled by the rounded byte rather than the float alpha, and capped at it, so that
              // no colour byte exceeds its alpha, as premultiplied pixels require.
              return static_cast<std::uint8_t>(std::min<long>(std::lround(encoded * a), a));
            };
            d[0] = channel(s[2]);
            d[1] = channel(s[1]);
            d[2] = channel(s[0]);
            d[3] = a;
          }
        }
        // At most one write per band, so threads do not contend for the flag at every pixel. It is
        // read only after parallelFor has returned, when all bands are done.
        if (seen) translucent = true;
      },
      cancel);
  if (!done) return nullptr;
  auto made = ImageBitmap::fromPremultipliedBGRA(image.width(), image.height(), stride, std::move(bgra), {},
                                                 translucent.load());
  return made ? *made : nullptr;
}

}  // namespace kelmora::FloatBitmapConversion
