#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "Shared/Foundation/Date.hpp"

namespace kelmora {

// When an imported photo was taken, from the file itself. Blocking; call it off the main queue.
namespace ShootingImportMetadata {

// "yyyy:MM:dd HH:mm:ss" read as UTC (EXIF times carry no zone); none for anything else. Pure.
std::optional<Date> exifDate(std::string_view text);

// The EXIF original, else digitized, else TIFF date of the file's first image; none when the file
// tells none or cannot be read.
std::optional<Date> exifCaptureDate(const std::filesystem::path& file);

// exifCaptureDate of `localFile`, else `sourceCreation`. None on the main queue (no file is read there).
std::optional<Date> captureDate(const std::filesystem::path& localFile, std::optional<Date> sourceCreation);

}  // namespace ShootingImportMetadata

}  // namespace kelmora
