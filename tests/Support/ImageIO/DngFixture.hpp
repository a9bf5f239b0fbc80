#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelmora::testing {

// The bytes of a minimal DNG: one little-endian TIFF directory with a 16-bit RGGB colour filter array of
// `width` x `height` declared pixels, only `storedRows` rows of data behind it, Make, Model and
// Orientation tags, and `previewJpeg` as its embedded preview when given. No tool on the build machines
// writes RAW files, so tests make this one by hand.
std::vector<std::uint8_t> dng(std::uint32_t width, std::uint32_t height, int orientation,
                              std::uint32_t storedRows, const std::string& make = "Kelmora",
                              const std::string& model = "Test Body",
                              const std::vector<std::uint8_t>& previewJpeg = {});

}  // namespace kelmora::testing
