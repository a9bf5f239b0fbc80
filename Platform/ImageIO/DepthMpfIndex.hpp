#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelmora {

// What the markers of one JPEG stream say before its first scan: the frame size, the EXIF block, the
// XMP packet and the multi-picture (MPF) index, if any. Spans point into the bytes given.
struct JpegStreamFacts {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> exif;  // the APP1 payload after "Exif\0\0"
  std::string xmp;
  std::span<const std::uint8_t> mpf;  // the APP2 payload after "MPF\0": a TIFF structure
  std::size_t mpfOffset = 0;          // where `mpf` starts in the stream: the base of its offsets
};

// One further image of a multi-picture file, as a byte range of the whole file.
struct JpegSecondaryImage {
  std::size_t offset = 0;
  std::size_t size = 0;
};

struct JpegMultiPicture {
  JpegStreamFacts primary;
  int imageCount = 1;
  std::vector<JpegSecondaryImage> secondaries;
};

// Parsers of the JPEG structures the depth reader needs; the pixels are left to a codec. Everything
// is outside input: every length and offset is checked against the bytes before it is used, and a
// range that leaves the file is dropped, never followed. Pure, any thread.
namespace DepthMpfIndex {

inline constexpr int maxImages = 32;

// None when the bytes do not start a JPEG stream or a marker segment runs past their end before the
// first scan.
std::optional<JpegStreamFacts> streamFacts(std::span<const std::uint8_t> jpeg);
// The primary's facts and the secondary images its MPF index lists (in index order); entries whose
// range leaves the file or does not hold a JPEG stream are left out.
std::optional<JpegMultiPicture> multiPicture(std::span<const std::uint8_t> file);

}  // namespace DepthMpfIndex

}  // namespace kelmora
