#pragma once
// Small generated images for the conversion tests: deterministic pixel patterns, written as files by our
// encoder and tagged by exiftool where a test needs source metadata.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora::testing {

// A textured image (so JPEG sizes depend on quality); with `alpha`, the left half is fully transparent.
ImageBitmapRef patternBitmap(std::int32_t width, std::int32_t height, bool alpha = false);

// Writes `bitmap` as a JPEG (or PNG when `png`) file.
void writeImageFile(const ImageBitmap& bitmap, const std::filesystem::path& path, bool png = false);

// A JPEG of width x height stored pixels tagged with orientation, GPS (EXIF and XMP), IPTC keywords A and
// B, IPTC city and special instructions "Handle with care".
void writeTaggedJPEG(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
                     int orientation);

// `exiftool -s -s -s -<tag>` of the file, trimmed; empty when the tag is absent.
std::string exifTag(const std::filesystem::path& path, const std::string& tag);
// All tags exiftool reads, one "Group:Name: value" per line.
std::string exifDump(const std::filesystem::path& path);
// All tags from one exiftool run, keyed "<family 0 group>:<tag>" ("IPTC:Keywords", "EXIF:Orientation"),
// numbers as numbers (-n); the first value wins where a tag repeats.
std::map<std::string, std::string> exifTags(const std::filesystem::path& path);

struct PixelSize {
  std::int64_t width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};
// Width and height as `vipsheader` reads them.
PixelSize vipsSize(const std::filesystem::path& path);
// The format as ImageMagick's `identify -format %m` names it ("JPEG", "PNG", "WEBP", "TIFF", "HEIC").
std::string identifyFormat(const std::filesystem::path& path);

}  // namespace kelmora::testing
