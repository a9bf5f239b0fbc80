#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageIOError.hpp"
#include "Platform/ImageIO/ImageInfo.hpp"

namespace kelmora {

// Camera RAW files through LibRaw, as far as the viewer needs them without developing: the size and
// orientation from the header, and the preview the camera embedded. Developing RAW pixels belongs to
// the RAW pipeline, not here. LibRaw's messages go to our log. Static, thread-safe, synchronous;
// nothing is cached between calls.
class RawImageReader {
 public:
  // The header: type raw, stored and upright size (LibRaw's visible area, cut to a DNG's default
  // crop), orientation from the RAW's flip, EXIF/TIFF metadata through exiv2. unsupported when the
  // file's bytes and name are not a RAW's or LibRaw does not take it, io when it cannot be opened,
  // tooLarge when the sensor holds more than `maxSourcePixels` pixels (for a DNG by its own header,
  // also where LibRaw cannot hold the size).
  static std::expected<ImageInfo, ImageIOError> probe(const std::filesystem::path& path,
                                                      std::uint64_t maxSourcePixels);

  // The embedded preview (JPEG or bitmap), turned upright and shrunk to at most `maxPixel` on its long
  // edge (never enlarged). The preview's own size is checked against `maxSourcePixels` before it is
  // decoded; a sensor too large to develop still shows its preview, and a DNG LibRaw does not open
  // shows the largest JPEG preview its own directories hold. unsupported when the file has none.
  static std::expected<ImageBitmapRef, ImageIOError> embeddedPreview(const std::filesystem::path& path,
                                                                     std::int32_t maxPixel,
                                                                     std::uint64_t maxSourcePixels);
};

}  // namespace kelmora
