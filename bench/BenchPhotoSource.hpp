#pragma once
// The photo the conversion benches convert, written once per run by the bench itself.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"

namespace kelmora::bench {

// Writes a 24-megapixel JPEG with a gradient and fixed-seed noise to `path`, so sizes and times behave
// like a photo's; false when it cannot be made or written.
inline bool writeBenchPhotoJpeg(const std::filesystem::path& path) {
  constexpr int w = 6000, h = 4000;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
    state = state * 1103515245u + 12345u;
    const auto x = static_cast<int>(i % w), y = static_cast<int>(i / w);
    rgba[i * 4] = static_cast<std::uint8_t>(x * 255 / w);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(y * 255 / h);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(128 + static_cast<int>(state >> 27) - 16);
    rgba[i * 4 + 3] = 255;
  }
  auto bitmap = ImageBitmap::fromStraightRGBA(w, h, rgba);
  if (!bitmap) return false;
  ImageEncodeOptions options;
  options.quality = 0.9;
  auto bytes = ImageEncoder::encode(**bitmap, options);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!bytes || f == nullptr) {
    if (f != nullptr) std::fclose(f);
    return false;
  }
  const bool ok = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace kelmora::bench
