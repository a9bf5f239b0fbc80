#include "Shared/Crop/PhotoCropDisplaySize.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelmora {

PhotoCropPixelSize PhotoCropPlacement::turnedSize() const {
  return (quarterTurns & 1) != 0 ? PhotoCropPixelSize{imageSize.height, imageSize.width} : imageSize;
}

namespace PhotoCropDisplaySize {

namespace {

// The search works on one placement's turns and angle; every candidate is normalised like a stored crop.
struct Search {
  PhotoCropPixelSize turned;
  double angleDegrees = 0;
  std::int64_t turns = 0;

  double radians() const { return angleDegrees * std::numbers::pi / 180.0; }

  PhotoCropUnitRect normalized(const PhotoCropUnitRect& r) const {
    const auto g =
        PhotoCropGeometry::edges(r.x, r.y, r.x + r.width, r.y + r.height, angleDegrees, turns).normalized();
    return {g.left, g.top, g.right - g.left, g.bottom - g.top};
  }
  bool ok(const PhotoCropUnitRect& r) const { return covered(r, turned, radians(), coverTolerance); }

  PhotoCropUnitRect scaledAboutCentre(const PhotoCropUnitRect& r, double s) const {
    const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    return normalized({cx - r.width * s / 2, cy - r.height * s / 2, r.width * s, r.height * s});
  }

  PhotoCropUnitRect largestCoveredScale(const PhotoCropUnitRect& r) const {
    PhotoCropUnitRect best = scaledAboutCentre(r, 0.01);
    if (!ok(best)) return best;
    double lo = 0, hi = 1;
    for (int step = 0; step < 28; ++step) {
      const double s = (lo + hi) / 2;
      const PhotoCropUnitRect candidate = scaledAboutCentre(r, s);
      if (ok(candidate)) {
        best = candidate;
        lo = s;
      } else {
        hi = s;
      }
    }
    return best;
  }

  PhotoCropUnitRect movedTowardCenter(const PhotoCropUnitRect& r) const {
    const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    PhotoCropUnitRect best = r;
    double lo = 0, hi = 1;
    for (int step = 0; step < 28; ++step) {
      const double t = (lo + hi) / 2;
      const PhotoCropUnitRect candidate =
          normalized({r.x + t * (0.5 - cx), r.y + t * (0.5 - cy), r.width, r.height});
      if (ok(candidate)) {
        best = candidate;
        hi = t;
      } else {
        lo = t;
      }
    }
    return best;
  }

  PhotoCropUnitRect maximumCovered(double pixelAspect) const {
    const double k = std::max(pixelAspect, 1e-4) * turned.height / turned.width;
    double hi = 1;
    if (k > 1e-4 && 1 / k < 1) hi = std::max(1 / k, 0.01);
    double lo = 0.01;
    PhotoCropUnitRect best = normalized({0.495, 0.495, 0.01, 0.01});
    for (int step = 0; step < 32; ++step) {
      const double h = (lo + hi) / 2;
      const PhotoCropUnitRect candidate = normalized({0.5 - k * h / 2, 0.5 - h / 2, k * h, h});
      if (ok(candidate) && candidate.width <= 1 && candidate.height <= 1) {
        best = candidate;
        lo = h;
      } else {
        hi = h;
      }
    }
    return best;
  }

  double pixelAspect(const PhotoCropUnitRect& r) const {
    return std::max(turned.width * r.width, 1e-4) / std::max(turned.height * r.height, 1e-4);
  }

  PhotoCropUnitRect fit(const PhotoCropUnitRect& proposed) const {
    const PhotoCropUnitRect r0 = normalized(proposed);
    if (ok(r0)) return r0;
    const PhotoCropUnitRect r1 = largestCoveredScale(r0);
    if (ok(r1)) return r1;
    const PhotoCropUnitRect r2 = movedTowardCenter(r1);
    if (ok(r2)) return r2;
    return maximumCovered(pixelAspect(proposed));
  }
};

}  // namespace

bool covered(const PhotoCropUnitRect& rect, PhotoCropPixelSize turned, double a, double tolerance) {
  const double w = turned.width, h = turned.height;
  if (!(rect.width > 0) || !(rect.height > 0) || !(w > 0) || !(h > 0)) return false;
  const double minX = rect.x, minY = rect.y, maxX = rect.x + rect.width, maxY = rect.y + rect.height;
  if (!(minX >= -tolerance) || !(minY >= -tolerance) || !(maxX <= 1 + tolerance) || !(maxY <= 1 + tolerance))
    return false;
  if (std::fabs(a) < 1e-12) return true;
  const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  const double sinA = std::sin(a), cosA = std::cos(a);
  for (const double x : {minX, maxX}) {
    for (const double y : {minY, maxY}) {
      const double dx = (x - cx) * w, dy = (y - cy) * h;
      const double u = cx + (sinA * dy + cosA * dx) / w;
      const double v = cy + (cosA * dy - sinA * dx) / h;
      if (!(u >= -tolerance && u <= 1 + tolerance && v >= -tolerance && v <= 1 + tolerance)) return false;
    }
  }
  return true;
}

PhotoCropPlacement placement(PhotoCropPixelSize imageSize, const std::optional<PhotoCropGeometry>& stored) {
  PhotoCropPlacement result;
  result.imageSize = {std::max(imageSize.width, 1.0), std::max(imageSize.height, 1.0)};
  if (!stored) return result;
  const PhotoCropGeometry g = stored->normalized();
  result.quarterTurns = g.rotationQuarterTurns;
  result.straightenAngle = g.angleDegrees;
  const Search search{result.turnedSize(), g.angleDegrees, g.rotationQuarterTurns};
  const PhotoCropUnitRect crop{g.left, g.top, g.right - g.left, g.bottom - g.top};
  result.crop = search.ok(crop) ? crop : search.fit(crop);
  return result;
}

PhotoCropPixelSize displayPixelSize(PhotoCropPixelSize imageSize, const PhotoCropGeometry& crop) {
  const PhotoCropPlacement placed = placement(imageSize, crop);
  const PhotoCropPixelSize turned = placed.turnedSize();
  return {std::max(turned.width * placed.crop.width, 1.0), std::max(turned.height * placed.crop.height, 1.0)};
}

PhotoCropPixelSize viewerPixelSize(PhotoCropPixelSize imageSize,
                                   const std::optional<PhotoCropGeometry>& crop) {
  if (crop && imageSize.width > 1 && imageSize.height > 1) return displayPixelSize(imageSize, *crop);
  return imageSize;
}

}  // namespace PhotoCropDisplaySize

}  // namespace kelmora
