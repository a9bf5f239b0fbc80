#pragma once

// Fuzz targets of the depth reader's own parsers of outside input: the markers of a JPEG stream, its
// multi-picture (MPF) index and the XMP and EXIF blocks beside them. The codecs behind them (libjpeg,
// libheif) are fuzzed by their own projects. Like LinkFuzzTargets.hpp, the functions run under
// libFuzzer (DepthLibFuzzerMain.cpp) and in the test suite, which replays fuzz/corpus-depth/.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "Platform/ImageIO/DepthMetadataText.hpp"
#include "Platform/ImageIO/DepthMpfIndex.hpp"

namespace kelmora::fuzz {

inline void depthCheck(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

// Every listed secondary image lies inside the file, starts a JPEG stream and is at least 4 bytes;
// no more are listed than the index may hold; an orientation read is one of the eight.
inline int depthJpegIndex(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  auto picture = DepthMpfIndex::multiPicture(file);
  if (!picture) return 0;
  depthCheck(picture->imageCount >= 1 && picture->imageCount <= DepthMpfIndex::maxImages, "image count");
  depthCheck(picture->secondaries.size() < static_cast<std::size_t>(DepthMpfIndex::maxImages),
             "listed images");
  if (auto orientation = DepthMetadataText::exifOrientation(picture->primary.exif))
    depthCheck(*orientation >= 1 && *orientation <= 8, "orientation");
  for (const auto& image : picture->secondaries) {
    depthCheck(image.size >= 4 && image.offset <= size && image.size <= size - image.offset, "range");
    const auto bytes = file.subspan(image.offset, image.size);
    depthCheck(bytes[0] == 0xFF && bytes[1] == 0xD8, "stream start");
    if (auto facts = DepthMpfIndex::streamFacts(bytes)) {
      const auto description = DepthMetadataText::description(facts->xmp);
      if (description.auxiliaryType) (void)DepthMetadataText::auxiliaryKind(*description.auxiliaryType);
    }
  }
  return 0;
}

struct DepthTarget {
  std::string_view name;
  int (*run)(const std::uint8_t*, std::size_t);
};

inline constexpr DepthTarget depthTargets[] = {
    {"depth_jpeg_index", &depthJpegIndex},
};

}  // namespace kelmora::fuzz
