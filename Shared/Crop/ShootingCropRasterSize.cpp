/*
 * Scales a size down so that its longer side meets a limit, keeping the proportions up to
 * rounding.
 */
#include "Shared/Crop/ShootingCropRasterSize.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora::ShootingCropRasterSize {

PhotoCropPixelSize pixels(PhotoCropPixelSize documentSize, std::int64_t maxEdge) {
  const double w = std::max(documentSize.width, 1.0), h = std::max(documentSize.height, 1.0);
  const double e = maxEdge < 2 ? 1.0 : static_cast<double>(maxEdge);
  const double longer = std::max(w, h);
  // A 6000 x 4000 document with a limit of 512 gives 512 x 341.
  if (longer > e)
    return {std::max(std::round(w * e / longer), 1.0), std::max(std::round(h * e / longer), 1.0)};
  return {std::round(w), std::round(h)};
}

}  // namespace kelmora::ShootingCropRasterSize
