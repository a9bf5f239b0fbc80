/*
 * Shrinks a size to a longest edge and keeps its proportions: 4000 x 3000 at 1600 has scale 0.4
 * and becomes 1600 x 1200.
 */
#include "Shared/Depth/KelmoraDepthSizing.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora {

std::pair<int, int> KelmoraDepthSizing::fitted(int width, int height, int maxEdge) {
  const int longer = std::max(width, height);
  if (maxEdge >= longer || longer <= 0) return {std::max(width, 1), std::max(height, 1)};
  const double scale = static_cast<double>(maxEdge) / longer;
  return {std::max(1, static_cast<int>(std::round(width * scale))),
          std::max(1, static_cast<int>(std::round(height * scale)))};
}

}  // namespace kelmora
