#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "Platform/ImageIO/ImageMetadata.hpp"

namespace kelmora {

// The EXIF of a still as an import needs it: the IFD0 and EXIF sub-IFD tags as text, and the maker
// note's bytes exactly as stored (exiv2 0.27 keeps a maker note it does not know as one opaque value).
struct ExifFacts {
  MetadataDictionary exif;  // "DateTimeOriginal", "OffsetTimeOriginal", ...
  MetadataDictionary tiff;  // "DateTime", "Make", "Model", ...
  std::vector<std::uint8_t> makerNote;
};

// Reads JPEG, PNG, TIFF and TIFF-structured RAW files (DNG) through exiv2, and HEIF through the EXIF
// block libheif hands over. No pixels are decoded. None when the file has no EXIF or cannot be read.
// Static, thread-safe, synchronous.
class ExifFactsReader {
 public:
  static std::optional<ExifFacts> read(const std::filesystem::path& path);
};

}  // namespace kelmora
