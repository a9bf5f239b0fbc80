#pragma once

#include <cstdint>
#include <vector>

namespace kelmora {

// Metadata as the bytes that go into a file. Each block is empty when absent.
struct ImageMetadataBlobs {
  // EXIF as a TIFF-structured block (it starts with the byte-order mark "II*\0" or "MM\0*"), without
  // the six-byte "Exif\0\0" header of a JPEG APP1 segment.
  std::vector<std::uint8_t> exif;
  // A complete XMP packet in UTF-8.
  std::vector<std::uint8_t> xmp;
  // IPTC-IIM datasets (each starting with 0x1C), without a Photoshop resource wrapper.
  std::vector<std::uint8_t> iptc;

  bool empty() const { return exif.empty() && xmp.empty() && iptc.empty(); }
  bool operator==(const ImageMetadataBlobs&) const = default;
};

}  // namespace kelmora
