/*
 * Looks up a robust disparity around a point of the stored map and converts normalised points
 * between the displayed photo and that map. The median expects a stored point, so a display point
 * goes through storedPoint first.
 */
#include "Shared/Depth/KelmoraDisparityMap.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kelmora {

namespace {
// Maps 0 to the first index and 1 to the last; 0.5 with 4 samples scales to 1.5 and rounds to
// index 2. Points outside 0...1 land on the nearest border.
int nearestIndex(double normalized, int count) {
  const double scaled = std::round(normalized * (count - 1));
  if (!(scaled >= 0)) return 0;  // also catches NaN
  if (scaled > count - 1) return count - 1;
  return static_cast<int>(scaled);
}
}  // namespace

bool KelmoraDisparityMap::isDepth() const {
  std::string lower = typeFourCC;
  // The unsigned char parameter matters: tolower is undefined for negative char values other than
  // EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("dep") != std::string::npos;
}

std::optional<float> KelmoraDisparityMap::median(DepthPoint storedPoint) const {
  if (width < 2 || height < 2) return std::nullopt;
  const int column = nearestIndex(storedPoint.x, width);
  const int row = nearestIndex(storedPoint.y, height);
  std::vector<float> samples;
  samples.reserve(25);
  // The window is cut at the borders, not shifted, so a corner point sees at most 3 x 3 samples.
  for (int r = std::max(0, row - 2); r <= std::min(height - 1, row + 2); ++r) {
    for (int c = std::max(0, column - 2); c <= std::min(width - 1, column + 2); ++c) {
      const std::size_t index = static_cast<std::size_t>(r) * width + c;
      // The index test covers a values array shorter than width * height.
      if (index < values.size() && std::isfinite(values[index])) samples.push_back(values[index]);
    }
  }
  if (samples.empty()) return std::nullopt;
  const auto middle = samples.begin() + samples.size() / 2;
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}

DepthPoint KelmoraDepthOrientation::storedPoint(DepthPoint p, int orientation) {
  switch (orientation) {
    case 2:
      return {1 - p.x, p.y};
    case 3:
      return {1 - p.x, 1 - p.y};
    case 4:
      return {p.x, 1 - p.y};
    case 5:
      return {p.y, p.x};
    case 6:
      return {p.y, 1 - p.x};
    case 7:
      return {1 - p.y, 1 - p.x};
    case 8:
      return {1 - p.y, p.x};
    default:
      return p;
  }
}

// Only 6 and 8 differ from storedPoint, as the other cases undo themselves. With orientation 6,
// display (0.2, 0.1) is stored at (0.1, 0.8), and this function leads back to (0.2, 0.1).
DepthPoint KelmoraDepthOrientation::displayPoint(DepthPoint p, int orientation) {
  switch (orientation) {
    case 2:
      return {1 - p.x, p.y};
    case 3:
      return {1 - p.x, 1 - p.y};
    case 4:
      return {p.x, 1 - p.y};
    case 5:
      return {p.y, p.x};
    case 6:
      return {1 - p.y, p.x};
    case 7:
      return {1 - p.y, 1 - p.x};
    case 8:
      return {p.y, 1 - p.x};
    default:
      return p;
  }
}

}  // namespace kelmora
