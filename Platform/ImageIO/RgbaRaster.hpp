#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelmora {

// Straight (not premultiplied) 8-bit R, G, B, A pixels in rows of `stride` = width * 4 bytes, as
// encoders such as libwebp take them. `iccProfile` names the colour space of the samples.
struct RgbaRaster {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> iccProfile;
};

}  // namespace kelmora
