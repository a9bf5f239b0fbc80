#pragma once

#include <cstdint>
#include <vector>

#include "Platform/ImageIO/ImageFileType.hpp"
#include "Platform/ImageIO/ImageMetadata.hpp"

namespace kelmora {

// What a probe learns from an image's header without decoding its pixels.
struct ImageInfo {
  ImageFileType type = ImageFileType::other;
  std::int64_t storedWidth = 0;  // as the pixels are stored
  std::int64_t storedHeight = 0;
  std::int64_t width = 0;  // upright: stored sides swapped for orientations 5 to 8
  std::int64_t height = 0;
  int orientation = 1;  // EXIF orientation 1 to 8 that decoding applies; 1 when absent or invalid
  bool hasAlpha = false;
  int bitDepth = 8;                      // bits per sample as stored (8, 16, 32 for float)
  std::vector<std::uint8_t> iccProfile;  // empty when the file embeds none
  ImageMetadata metadata;
};

}  // namespace kelmora
