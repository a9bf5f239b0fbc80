#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelmora::imageio {

// Full-size decodes of baseline JPEGs on several cores. A JPEG's entropy-coded data can only be read
// from its start, except where the encoder put restart markers: each restart interval decodes on its
// own. When the intervals end on rows of MCUs (most camera encoders write one interval per row, or a
// divisor of it), the picture is cut into horizontal bands, each band made into a JPEG of its own (the
// original header with its height, the band's intervals renumbered from RST0) and decoded with
// libjpeg on a thread of its own. Each band is decoded with one row of MCUs of context above and below,
// so the chroma upsampling at the seams reads what a decode of the whole picture reads: the pixels are
// the ones one decode of the whole file gives.
//
// A baseline picture that cannot be cut (no restart markers, too few rows) is decoded whole by libjpeg
// on the calling thread, straight into the bitmap's byte order, which is what libvips' decode gives but
// without its pipeline and the copy out of it. Everything else answers nothing and is left to the
// caller's libvips decode: progressive, arithmetic-coded, lossless and 12-bit files, anything other than
// three components in one scan, and any file or band that libjpeg decodes with a warning (damaged data
// decodes as it always did).
class JpegBandDecoder {
 public:
  // How the file's scan is laid out, from its markers only; nothing when it cannot be cut into bands.
  struct Layout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t mcuHeight = 0;  // pixel rows of one MCU row
    std::int32_t mcuRows = 0;
    std::int32_t rowsPerStep = 0;  // the fewest MCU rows that end on a restart marker
    std::int64_t intervalsPerStep = 0;
    std::size_t sofHeightOffset = 0;          // the two height bytes in the frame header
    std::size_t scanDataStart = 0;            // the first byte after the start-of-scan header
    std::size_t scanDataEnd = 0;              // the marker that ends the scan (EOI)
    std::vector<std::size_t> restartMarkers;  // offset of each RST marker's 0xFF, in order
  };
  static std::optional<Layout> layout(std::span<const std::uint8_t> jpeg);
  // Whether the markers before the scan, all within `head` (the file's first bytes), are of a file this
  // decoder reads (cut or whole): a cheap test before a whole file is read.
  static bool headerAllowsDirectDecode(std::span<const std::uint8_t> head);

  // The picture as opaque B, G, R, A bytes (alpha 255), rows width × 4 apart, as stored (no EXIF
  // orientation applied), decoded in up to `threads` bands, or whole when it cannot be cut; nothing as
  // above. Blocking; any thread.
  static std::optional<std::vector<std::uint8_t>> decodeBGRA(std::span<const std::uint8_t> jpeg, int threads);
  // The same into `out`, which must hold exactly the picture (width × 4 × height bytes; false
  // otherwise): a bitmap's own memory, reused from an earlier one, instead of fresh pages. False where
  // the above answers nothing; `out` is then left partly written.
  static bool decodeBGRAInto(std::span<const std::uint8_t> jpeg, int threads, std::span<std::uint8_t> out);
  // The same in one pass on the calling thread.
  static bool decodeWholeInto(std::span<const std::uint8_t> jpeg, std::span<std::uint8_t> out);
};

}  // namespace kelmora::imageio
