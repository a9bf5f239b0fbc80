#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Platform/ImageIO/DepthAuxiliarySource.hpp"

namespace kelmora {

// What the XMP packet of a depth or disparity item says about its samples. The properties are found
// by local name in any namespace, as attributes or elements: "NativeFormat" (a four-character code as
// text or as its decimal number), "DepthMin" and "DepthMax" (the values of the lowest and highest
// integer code), and "AuxiliaryImageType" (the item's auxiliary type, a URN, where the container has no
// field of its own for it, as in a JPEG's secondary images).
struct DepthDescription {
  std::optional<std::string> auxiliaryType;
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

// The kind an auxiliary type names ("…portraiteffectsmatte", "…hairmatte", "…disparity", …, matched
// without regard to letter case); none for a type of no interest.
std::optional<DepthAuxiliaryKind> auxiliaryKind(std::string_view type);

// The code names depth rather than disparity ("dep" in its lower-cased text).
bool namesDepth(std::uint32_t code);

}  // namespace DepthMetadataText

}  // namespace kelmora
