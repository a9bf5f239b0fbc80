/*
 * Arithmetic on 3 by 3 matrices stored row by row, element (r, c) at index r * 3 + c. The
 * operations return new values and leave their operands unchanged.
 */
#include "Platform/ImageProcessing/ColorMatrix.hpp"

#include <cmath>

namespace kelmora {

std::array<double, 3> ColorMatrix::apply(const std::array<double, 3>& v) const {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// The right operand acts first: (A * B).apply(v) equals A.apply(B.apply(v)), up to rounding.
ColorMatrix ColorMatrix::operator*(const ColorMatrix& other) const {
  ColorMatrix out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += at(r, k) * other.at(k, c);
      out.m[static_cast<std::size_t>(r * 3 + c)] = sum;
    }
  }
  return out;
}

std::optional<ColorMatrix> ColorMatrix::inverse() const {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // The limit is absolute, not relative to the entries: a diagonal of 1e-5 has determinant 1e-15
  // and gives no inverse.
  if (std::fabs(det) < 1e-12) return std::nullopt;
  const double k = 1.0 / det;
  return ColorMatrix{{(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k, (f * g - d * i) * k,
                      (a * i - c * g) * k, (c * d - a * f) * k, (d * h - e * g) * k, (b * g - a * h) * k,
                      (a * e - b * d) * k}};
}

ColorMatrix ColorMatrix::rowsNormalised() const {
  ColorMatrix out = *this;
  for (int r = 0; r < 3; ++r) {
    const double sum = at(r, 0) + at(r, 1) + at(r, 2);
    // A row summing to almost zero is left as it is, avoiding a division that would blow it up.
    // Otherwise 2, 1, 1 becomes 0.5, 0.25, 0.25.
    if (std::fabs(sum) < 1e-12) continue;
    for (int c = 0; c < 3; ++c) out.m[static_cast<std::size_t>(r * 3 + c)] /= sum;
  }
  return out;
}

}  // namespace kelmora
