/*
 * Looks up four text entries in a photo's embedded metadata and passes them, absent ones as
 * nothing, to `ShootingCameraInfo::trimmed`; the file overload probes the file first and then uses
 * the same lookup.
 */
#include "Mac/ImagePipeline/ShootingCameraMetadataReader.hpp"

#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/RawImageReader.hpp"

namespace kelmora::ShootingCameraMetadataReader {

namespace {

std::optional<std::string> entry(const MetadataDictionary& dictionary, const char* key) {
  const auto it = dictionary.find(key);
  if (it == dictionary.end()) return std::nullopt;
  return it->second;
}

}  // namespace

ShootingCameraInfo read(const ImageMetadata& metadata) {
  return ShootingCameraInfo::trimmed(entry(metadata.tiff, "Make"), entry(metadata.tiff, "Model"),
                                     entry(metadata.tiff, "Software"), entry(metadata.exif, "LensModel"));
}

ShootingCameraInfo read(const std::filesystem::path& file) {
  auto info = ImageReader::probe(file);
  // The RAW probe is tried only when the first reader does not support the format; another failure
  // goes straight to the empty record.
  if (!info && info.error() == ImageIOError::unsupported) {
    info = RawImageReader::probe(file, ImageDecodeOptions{}.maxSourcePixels);
  }
  if (!info) return {};
  return read(info->metadata);
}

}  // namespace kelmora::ShootingCameraMetadataReader
