#pragma once

#include <cstddef>
#include <cstdint>

namespace kelmora {

// Colour work on an opaque 8-bit picture that gives each pixel from that pixel alone, so that it can
// run on whatever rows a pipeline computes at a time (FittedImageSource::encodeJpeg runs it between
// the decode and the encoder on libvips' threads) and still give the bytes it gives a whole bitmap.
// Implementations are immutable once made and called from several threads at once.
class ImageRowColour {
 public:
  // Where a pixel's bytes lie: its size (3, or 4 with a last byte that is written 255) and the places
  // of red and blue among them (green is at 1).
  struct Layout {
    int bytesPerPixel = 3;
    int red = 0;
    int blue = 2;
  };
  static constexpr Layout rgb{3, 0, 2};
  static constexpr Layout bgra{4, 2, 0};

  virtual ~ImageRowColour() = default;

  // `rows` rows of `width` pixels from `in` (rows `inStride` bytes apart) into `out` (rows `outStride`
  // apart; never the same memory), both in `layout`. The same bytes for a pixel whichever rows come
  // with it. False when it fails (no memory); `out` is then unspecified.
  virtual bool apply(const std::uint8_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride,
                     int width, int rows, Layout layout) const = 0;
};

}  // namespace kelmora
