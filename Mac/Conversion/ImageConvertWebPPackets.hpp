#pragma once
// The metadata blocks a WebP output carries as chunks of its extended container.

#include <cstdint>
#include <optional>
#include <vector>

namespace kelmora {

using ImageConvertBytes = std::vector<std::uint8_t>;

struct ImageConvertWebPPackets {
  std::optional<ImageConvertBytes> exif;  // TIFF-structured EXIF, without the "Exif\0\0" APP1 header
  std::optional<ImageConvertBytes> xmp;   // a complete XMP packet in UTF-8
  std::optional<ImageConvertBytes> icc;   // the ICC profile the pixels are in

  // True when all three are absent; a present but empty block counts as present.
  bool isEmpty() const { return !exif && !xmp && !icc; }
  bool operator==(const ImageConvertWebPPackets&) const = default;
};

}  // namespace kelmora
