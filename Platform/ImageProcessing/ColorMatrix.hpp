#pragma once

#include <array>
#include <optional>

namespace kelmora {

// A 3 × 3 colour matrix, row-major, applied to column vectors (out = m · in), in double precision so
// that chains of adaptations and their inverses round-trip.
struct ColorMatrix {
  std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

  static ColorMatrix identity() { return {}; }
  static ColorMatrix diagonal(double a, double b, double c) { return {{a, 0, 0, 0, b, 0, 0, 0, c}}; }

  double at(int row, int column) const { return m[static_cast<std::size_t>(row * 3 + column)]; }
  std::array<double, 3> apply(const std::array<double, 3>& v) const;
  // this · other: `other` is applied first.
  ColorMatrix operator*(const ColorMatrix& other) const;
  // Nothing for a singular matrix (determinant within 1e-12 of zero).
  std::optional<ColorMatrix> inverse() const;
  // Rows scaled so each sums to one: a matrix that maps white to white.
  ColorMatrix rowsNormalised() const;
};

}  // namespace kelmora
