#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "Shared/Foundation/Date.hpp"

namespace kelmora {

// When an imported photo was taken, from the file itself. Blocking; call it off the main queue.
namespace ShootingImportMetadata {

// An EXIF time "yyyy:MM:dd HH:mm:ss" is the camera's wall-clock time. With its EXIF offset
// ("+02:00", "-05:30", "Z") it is read in that offset; without one (or with one that does not parse)
// in this computer's time zone, where the photographer most likely set the camera's clock. None for a
// text in any other form or an impossible date. Reads the process's time zone (TZ), nothing else.
std::optional<Date> exifDate(std::string_view text, std::optional<std::string_view> offset);

// The EXIF original (with OffsetTimeOriginal), else digitized (OffsetTimeDigitized), else IFD0 date
// (OffsetTime) of the file; none when the file tells none or cannot be read. JPEG, PNG, TIFF, DNG and
// HEIC.
std::optional<Date> exifCaptureDate(const std::filesystem::path& file);

// exifCaptureDate of `localFile`, else `sourceCreation`. None on the main queue (no file is read there).
std::optional<Date> captureDate(const std::filesystem::path& localFile, std::optional<Date> sourceCreation);

}  // namespace ShootingImportMetadata

}  // namespace kelmora
