#pragma once

// Internal to Platform/ImageIO: reading metadata with exiv2 into ImageMetadata. The header stays free
// of exiv2 types; only this folder's sources include it.

#include <cstdint>
#include <filesystem>
#include <span>

#include "Platform/ImageIO/ImageMetadata.hpp"

namespace kelmora::imageio {

// The metadata of a whole file (dictionaries and blobs). Files whose type exiv2 does not read, or
// whose metadata is broken, give an empty record: metadata never makes an image unreadable.
ImageMetadata readFileMetadata(const std::filesystem::path& path);
ImageMetadata readFileMetadata(std::span<const std::uint8_t> file);

// Dictionaries made from the blobs, which are kept as given. Blocks that do not parse add nothing.
ImageMetadata metadataFromBlobs(ImageMetadataBlobs blobs);

// The JPEG thumbnail embedded in an EXIF block (IFD1), empty when there is none or the block is broken.
std::vector<std::uint8_t> embeddedExifThumbnail(std::span<const std::uint8_t> exif);

// Removes a leading "Exif\0\0" header, as JPEG APP1 segments and some HEIF and WebP writers carry it.
std::span<const std::uint8_t> withoutExifHeader(std::span<const std::uint8_t> exif);

}  // namespace kelmora::imageio
