#pragma once
// What probing a source file tells the conversion list.

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelmora {

struct ImageConvertSourceInfo {
  std::string filename;          // last path component
  std::string formatLabel;       // upper-case extension of the source's type: "JPEG", "HEIC", ...
  std::int64_t pixelWidth = 0;   // as stored, before orientation; 0 when unknown
  std::int64_t pixelHeight = 0;  // as stored, before orientation; 0 when unknown
  std::int64_t orientation = 1;  // EXIF orientation, 1 when the file has none
  std::int64_t byteCount = 0;    // 0 when the size cannot be read
  std::filesystem::path url;

  bool operator==(const ImageConvertSourceInfo&) const = default;
};

}  // namespace kelmora
