#pragma once
// Which metadata a converted file carries: the source's (without its location unless wanted), orientation
// 1 and the output's pixel size, and the photo's attributes as IPTC keywords and special instructions;
// for WebP the same as EXIF and XMP blocks plus the ICC profile of the pixels. Safe on any thread.

#include <cstdint>
#include <span>

#include "Mac/Conversion/ImageConvertMetadataPackets.hpp"
#include "Mac/Conversion/ImageConvertWebPPackets.hpp"
#include "Platform/ImageIO/ImageMetadata.hpp"
#include "Shared/Conversion/ImageConvertSettings.hpp"

namespace kelmora {

namespace ImageConvertMetadata {

// The blocks for a JPEG, PNG, HEIC or TIFF encoding. Without includeMetadata nothing of the source is
// copied. "No location" removes GPS from EXIF and location from XMP and IPTC too. A source block that
// cannot be re-encoded is dropped rather than failing the conversion.
ImageMetadataBlobs outputBlobs(const ImageMetadata* source, std::int64_t pixelWidth, std::int64_t pixelHeight,
                               const ImageConvertSettings& settings,
                               const ImageConvertAttributePairs& attributes);

// The WebP chunks: EXIF and XMP as outputBlobs makes them (only when metadata or attributes are asked
// for), the attributes' XMP merged in, and `pixelProfile` as ICC (the sRGB profile when it is empty), so
// the chunk always names the space the pixels are in.
ImageConvertWebPPackets webPPackets(const ImageMetadata* source, std::int64_t pixelWidth,
                                    std::int64_t pixelHeight, const ImageConvertSettings& settings,
                                    const ImageConvertAttributePairs& attributes,
                                    std::span<const std::uint8_t> pixelProfile);

}  // namespace ImageConvertMetadata

}  // namespace kelmora
