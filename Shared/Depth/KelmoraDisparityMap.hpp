#pragma once

#include "Shared/Depth/KelmoraDepthEdit.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// Depth or disparity samples of one photo in the STORED (not oriented) layout, row by row from the top.
struct KelmoraDisparityMap {
  int width = 0;
  int height = 0;
  std::vector<float> values;  // width * height; non-finite samples kept as read
  float span = 0.02f;
  float percentileLow = 0;
  float percentileMid = 0;
  float percentileHigh = 0.02f;
  int orientation = 1;  // EXIF 1...8
  std::string typeFourCC;
  bool portraitMatte = false;
  std::vector<std::string> semanticMattes;  // "skin", "hair", "teeth", "glasses", "sky" when present

  // A consumer reads the map as depth when the lower-cased four-character code contains "dep".
  bool isDepth() const;
  // Median of the finite samples in the 5x5 window around a stored normalised point; none for a map
  // smaller than 2x2 or a window without finite samples. With an even count the upper middle is taken.
  std::optional<float> median(DepthPoint storedPoint) const;

  bool operator==(const KelmoraDisparityMap&) const = default;
};

// One matte (values 0...1) in stored orientation, at its own resolution.
struct KelmoraMatteMap {
  int width = 0;
  int height = 0;
  std::vector<float> values;
  int orientation = 1;
  std::string pixelFormat;
  bool operator==(const KelmoraMatteMap&) const = default;
};

struct KelmoraMatteSet {
  std::optional<KelmoraMatteMap> portrait, hair, skin, glasses, teeth;
  bool isEmpty() const { return !portrait && !hair && !skin && !glasses && !teeth; }
  bool operator==(const KelmoraMatteSet&) const = default;
};

enum class KelmoraDepthAvailability { noDepth, loading, available, failed };

// Points normalised to 0...1 (x right, y down) between the displayed photo and the stored map.
// Orientations outside 2...8 map a point to itself; the two functions are exact inverses.
namespace KelmoraDepthOrientation {
DepthPoint storedPoint(DepthPoint display, int orientation);
DepthPoint displayPoint(DepthPoint stored, int orientation);
}  // namespace KelmoraDepthOrientation

}  // namespace kelmora
