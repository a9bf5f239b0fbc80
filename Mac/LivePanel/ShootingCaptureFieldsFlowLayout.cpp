/*
 * Finds all positions in one pass that tracks the next free x, the current line's top and height,
 * and the widest line.
 */
#include "Mac/LivePanel/ShootingCaptureFieldsFlowLayout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelmora {

ShootingCaptureFieldsFlowLayout::Arrangement ShootingCaptureFieldsFlowLayout::arrange(
    std::optional<double> containerWidth, double spacing, const std::vector<Size>& sizes) {
  const double limit = containerWidth && std::isfinite(*containerWidth) && *containerWidth > 0
                           ? *containerWidth
                           : std::numeric_limits<double>::max();
  Arrangement result;
  if (sizes.empty()) return result;
  result.frames.reserve(sizes.size());
  double x = 0;
  double y = 0;
  double lineHeight = 0;
  double widest = 0;
  for (const Size& size : sizes) {
    // With limit 100, spacing 10 and widths 40, 50 and 30, the second box ends at exactly 100 and
    // stays; the third would end at 140 and wraps.
    if (x > 0 && x + size.width > limit) {
      y += lineHeight + spacing;
      x = 0;
      lineHeight = 0;
    }
    result.frames.push_back({x, y, size.width, size.height});
    lineHeight = std::max(lineHeight, size.height);
    x += size.width + spacing;
    // x already includes the gap after this box, which is not part of the line's width.
    widest = std::max(widest, x - spacing);
  }
  result.size = {widest, y + lineHeight};
  return result;
}

}  // namespace kelmora
