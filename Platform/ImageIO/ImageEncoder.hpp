#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageIOError.hpp"
#include "Platform/ImageIO/ImageMetadataBlobs.hpp"
#include "Platform/ImageIO/Rgb16Image.hpp"

namespace kelmora {

enum class ImageEncodeFormat { jpeg, png, heic, tiff };

struct ImageEncodeOptions {
  ImageEncodeFormat format = ImageEncodeFormat::jpeg;
  // 0 to 1 for JPEG and HEIC (clamped; 0.92 is libjpeg's 92); PNG and TIFF ignore it.
  double quality = 0.92;
  // Written in the same pass, so they count in the returned size. Formats without an IPTC slot
  // (PNG, HEIC) get IPTC keywords and instructions mirrored into the XMP packet instead.
  ImageMetadataBlobs metadata;
  // The profile to embed: absent embeds the bitmap's own (nothing for an sRGB bitmap without one);
  // an empty vector embeds none. The pixels are never converted here.
  std::optional<std::vector<std::uint8_t>> iccProfile;
};

// Encodes bitmaps into complete files in memory: JPEG (optimised Huffman tables), PNG and TIFF
// (uncompressed, as most readers expect of TIFF) through libvips, HEIC (HEVC, x265) through
// libheif, metadata through exiv2 and libheif. JPEG has no alpha: a bitmap with transparency is
// written as if over black (flatten first for another background). Orientation is never changed:
// the bitmap is upright, and the EXIF block should say 1. Static, thread-safe, synchronous.
class ImageEncoder {
 public:
  // The file's bytes, or encodeFailed (the encoder or the metadata writer refused), or unsupported
  // (no HEVC encoder on this machine).
  static std::expected<std::vector<std::uint8_t>, ImageIOError> encode(const ImageBitmap& bitmap,
                                                                       const ImageEncodeOptions& options);
  // PNG and TIFF at 16 bits per channel, metadata and profile as above; unsupported for JPEG and HEIC,
  // which take 8 bits (encode the image's bitmap() instead).
  static std::expected<std::vector<std::uint8_t>, ImageIOError> encode(const Rgb16Image& image,
                                                                       const ImageEncodeOptions& options);
};

}  // namespace kelmora
