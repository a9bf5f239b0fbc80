#pragma once

#include <filesystem>

#include "Shared/Camera/ShootingCameraInfo.hpp"

namespace kelmora {

struct ImageMetadata;

// Reads the camera facts of a photo (make, model, software, lens) from its embedded metadata. Blocking
// and thread-safe; call it off the main queue.
namespace ShootingCameraMetadataReader {

// From the file's first image (a camera RAW's own header included). A missing file, or one no
// reader opens, gives the empty record.
ShootingCameraInfo read(const std::filesystem::path& file);

// From metadata already probed: TIFF "Make", "Model", "Software" and EXIF "LensModel", trimmed.
ShootingCameraInfo read(const ImageMetadata& metadata);

}  // namespace ShootingCameraMetadataReader

}  // namespace kelmora
