#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelmora::imageio {

// A screen-sized picture of a large baseline JPEG for the least memory: libjpeg decodes at the largest
// DCT shrink (1/2, 1/4, 1/8) that still covers the asked-for size, one row at a time, and each row is
// area-averaged into that size at once, so besides libjpeg's own row buffers only the result and two
// rows of sums are ever held (a 100 MP photo shown at 800 pixels never holds its 1500-pixel decode).
// The pixels are close to, not equal to, libvips' shrink-and-resize of the same file.
class JpegFittedDecoder {
 public:
  struct Request {
    // Stored (not upright) size to average into; each at least 1 and at most the picture's own.
    std::int32_t storedWidth = 0, storedHeight = 0;
    // EXIF orientation 1-8, applied while the rows are written; the result is upright.
    int orientation = 1;
  };

  // Opaque BGRA rows of the upright result, width * 4 bytes apart. Reads from `fd` (at its own
  // offsets; the descriptor's position is left alone) when it is not negative, else from `bytes`.
  // Nothing for progressive, CMYK and YCCK files, for a size the picture does not cover, and for any
  // file libjpeg decodes with a warning: the caller's own road then decodes it as before. Synchronous,
  // on the calling thread.
  static std::optional<std::vector<std::uint8_t>> decode(int fd, std::span<const std::uint8_t> bytes,
                                                         const Request& request);
};

}  // namespace kelmora::imageio
