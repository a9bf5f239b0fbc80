#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// The exposure facts of a photo as a photographer reads them, from the EXIF texts a file stores
// (rationals as "1/250" or "28/10", decimals, or a list of values of which the first counts). Each
// answers none for a text that is not a positive number. Pure.
namespace ShootingExifText {

// "ISO 100" from ISOSpeedRatings / PhotographicSensitivity ("100", or "100 100" for a list).
std::optional<std::string> iso(std::string_view value);
// "1/250 s" below 0.3 s (the nearest whole fraction), "0.5 s", "2.5 s", "30 s" from ExposureTime.
std::optional<std::string> shutter(std::string_view value);
// "f/2.8", "f/11" from FNumber (one decimal, none when whole).
std::optional<std::string> aperture(std::string_view value);
// "50 mm", "24.5 mm" from FocalLength (one decimal, none when whole).
std::optional<std::string> focalLength(std::string_view value);
// The catalog key naming an EXIF orientation (1 to 8, "shooting.inspector.file.orientation.N"); none
// for any other number.
std::optional<std::string> orientationKey(int orientation);

}  // namespace ShootingExifText

}  // namespace kelmora
