#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelmora::testing {

// One secondary image of a multi-picture JPEG: grey samples and the XMP packet that describes them.
struct DepthJpegSecondary {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;
  std::string xmp;
};

// A portrait JPEG as phones write one: an RGB primary (with an EXIF orientation when not 1), an MPF
// index in its APP2 segment, and the secondary images after the primary's end. Written at test time
// with libjpeg; no sample file from elsewhere.
struct DepthJpegFixtureSpec {
  int width = 64;
  int height = 48;
  int orientation = 1;
  std::vector<DepthJpegSecondary> secondaries;
};

std::vector<std::uint8_t> depthJpegBytes(const DepthJpegFixtureSpec& spec);
bool writeDepthJpeg(const std::filesystem::path& path, const DepthJpegFixtureSpec& spec);
// An XMP packet naming an auxiliary type and, optionally, the stored format and range of its codes.
std::string depthJpegXmp(const std::string& auxiliaryType, const std::string& nativeFormat = {},
                         const std::string& min = {}, const std::string& max = {});
// A baseline grey JPEG of the samples.
std::vector<std::uint8_t> greyJpeg(int width, int height, const std::vector<std::uint8_t>& grey);

}  // namespace kelmora::testing
