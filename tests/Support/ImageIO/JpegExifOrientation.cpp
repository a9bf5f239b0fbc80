/*
 * Builds a one-entry, big-endian Exif segment and splices it into a copy of the JPEG.
 */
#include "tests/Support/ImageIO/JpegExifOrientation.hpp"

namespace kelmora::testing {

std::vector<std::uint8_t> jpegWithOrientation(const std::vector<std::uint8_t>& jpeg,
                                              std::uint8_t orientation) {
  const std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f',         0, 0,    'M',  'M', 0, 42, 0,
                                          0,   0,   8,   0,           1, 0x01, 0x12, 0,   3, 0,  0,
                                          0,   1,   0,   orientation, 0, 0,    0,    0,   0, 0};
  // The input needs at least the two SOI bytes.
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  // The segment length counts its own two bytes but not the marker: 32 + 2 = 34, which fits the
  // low byte.
  out.insert(out.end(), {0xFF, 0xE1, 0, static_cast<std::uint8_t>(exif.size() + 2)});
  out.insert(out.end(), exif.begin(), exif.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace kelmora::testing
