#pragma once
// The preview image of a local file for the conversion preview: made from the full image (never an
// embedded thumbnail), upright, reduced to the screen. Any thread; blocking.

#include <cstdint>
#include <filesystem>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora::ImageConvertPreviewLoader {

// Nothing for RAW files, names the converter does not accept and files that do not decode; otherwise
// the longest side is at most max(maxPixel, 512).
ImageBitmapRef loadLocalOriented(const std::filesystem::path& url, std::int64_t maxPixel);

}  // namespace kelmora::ImageConvertPreviewLoader
