#pragma once
// The width and height fields of the size settings: typed pixel values, whether the two fields follow
// each other for the listed images, and the upright (cropped) pixel size one image is exported at.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Shared/Crop/PhotoCropGeometry.hpp"

namespace kelmora {

namespace ImageConvertExportAspect {

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct Link {
  enum class Kind { linked, mixed, unavailable };
  Kind kind = Kind::unavailable;
  std::int64_t sourceWidth = 0;  // the first item's output size, only when linked
  std::int64_t sourceHeight = 0;
  bool operator==(const Link&) const = default;

  static Link linked(std::int64_t w, std::int64_t h) { return {Kind::linked, w, h}; }
  static Link mixed() { return {Kind::mixed, 0, 0}; }
  static Link unavailable() { return {Kind::unavailable, 0, 0}; }
};

// Trimmed of white space and line breaks, only decimal digits, within 1...INT64_MAX; nothing otherwise.
std::optional<std::int64_t> parsePositivePixel(std::string_view text);
// The other field's value for `edited`, at least 1; 1 for a non-finite quotient, INT64_MAX at most.
std::int64_t linkedPixel(std::int64_t edited, std::int64_t sourceWidth, std::int64_t sourceHeight,
                         bool editingWidth);
// The upright output size (sides exchanged for orientations 5...8), cropped when a crop is given and both
// sides exceed 1; nothing for a stored side of 0 or less.
std::optional<PixelSize> exportSize(std::int64_t storedWidth, std::int64_t storedHeight,
                                    std::int64_t orientation, const std::optional<PhotoCropGeometry>& crop);
Link link(const std::vector<std::optional<PixelSize>>& sizes, std::int64_t itemCount);
bool sameAspect(PixelSize a, PixelSize b);

}  // namespace ImageConvertExportAspect

namespace ImageConvertSizeUILogic {

inline constexpr std::int64_t defaultMaxDimension = 1600;

inline bool isPositive(std::optional<std::int64_t> value) {
  return value && *value > 0;
}
inline bool isOriginalSize(std::optional<std::int64_t> maxWidth, std::optional<std::int64_t> maxHeight) {
  return !isPositive(maxWidth) && !isPositive(maxHeight);
}

}  // namespace ImageConvertSizeUILogic

}  // namespace kelmora
