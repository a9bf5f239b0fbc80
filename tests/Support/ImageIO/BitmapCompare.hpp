#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora::testing {

// The mean absolute difference per colour sample (0 to 255) of two bitmaps of one size; the largest
// double when their sizes differ. For comparing our pixels with a reference another program made.
inline double meanDifference(const ImageBitmap& a, const ImageBitmap& b) {
  if (a.width() != b.width() || a.height() != b.height()) return std::numeric_limits<double>::max();
  std::uint64_t sum = 0;
  for (std::int32_t y = 0; y < a.height(); ++y) {
    const std::uint8_t* rowA = a.pixels().data() + static_cast<std::size_t>(y) * a.stride();
    const std::uint8_t* rowB = b.pixels().data() + static_cast<std::size_t>(y) * b.stride();
    for (std::int32_t x = 0; x < a.width(); ++x) {
      for (int c = 0; c < 3; ++c)
        sum += static_cast<std::uint64_t>(std::abs(rowA[x * 4 + c] - rowB[x * 4 + c]));
    }
  }
  return static_cast<double>(sum) / (3.0 * a.width() * a.height());
}

}  // namespace kelmora::testing
