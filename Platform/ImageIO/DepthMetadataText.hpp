#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kelmora {

// What the XMP packet of a depth or disparity item says about its samples. The properties are found
// by local name in any namespace, as attributes or elements: "NativeFormat" (a four-character code as
// text or as its decimal number), "DepthMin" and "DepthMax" (the values of the lowest and highest
// integer code).
struct DepthDescription {
  std::optional<std::uint32_t> storedType;
  std::optional<float> rangeMin;
  std::optional<float> rangeMax;
};

// Small parsers for the metadata next to depth items. Pure, any thread; bad input gives none.
namespace DepthMetadataText {

DepthDescription description(std::string_view xmp);

// The Orientation tag (1…8) of an EXIF block: a TIFF structure, optionally after "Exif\0\0" and, as
// HEIF stores it, after a four-byte offset to the TIFF header.
std::optional<int> exifOrientation(std::span<const std::uint8_t> exif);

// The code names depth rather than disparity ("dep" in its lower-cased text).
bool namesDepth(std::uint32_t code);

}  // namespace DepthMetadataText

}  // namespace kelmora
