#pragma once

#include "Shared/Crop/PhotoCropDisplaySize.hpp"

namespace kelmora {

// An affine map (x, y) -> (a x + c y + tx, b x + d y + ty), the layout of QTransform's six numbers
// (m11 = a, m12 = b, m21 = c, m22 = d, dx = tx, dy = ty). Pure value.
struct CropAffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  PhotoCropPoint map(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
  PhotoCropPoint map(PhotoCropPoint p) const { return map(p.x, p.y); }
  double determinant() const { return a * d - b * c; }
  // The inverse map; the identity when this one is singular.
  CropAffineTransform inverted() const;
  // This map followed by `next`.
  CropAffineTransform then(const CropAffineTransform& next) const;

  bool operator==(const CropAffineTransform&) const = default;
};

inline CropAffineTransform CropAffineTransform::inverted() const {
  const double det = determinant();
  if (!(det != 0)) return {};
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

inline CropAffineTransform CropAffineTransform::then(const CropAffineTransform& n) const {
  return {n.a * a + n.c * b, n.b * a + n.d * b,          n.a * c + n.c * d,
          n.b * c + n.d * d, n.a * tx + n.c * ty + n.tx, n.b * tx + n.d * ty + n.ty};
}

}  // namespace kelmora
