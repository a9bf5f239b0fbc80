#pragma once

#include <algorithm>

namespace kelmora {

// A rectangle of the filmstrip's geometry, y growing downward. `intersects` and `intersection` follow
// the usual graphics rule: rectangles that only touch, or an empty one, do not intersect.
struct FilmstripRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  bool isEmpty() const { return !(width > 0) || !(height > 0); }
  // A measured frame counts when wider and taller than 0.5; a viewport when wider and taller than 1.
  bool isMeasured() const { return width > 0.5 && height > 0.5; }
  bool isUsableViewport() const { return width > 1 && height > 1; }
  // Start, end and length along the strip: y and height when vertical, x and width otherwise.
  double start(bool axisVertical) const { return axisVertical ? y : x; }
  double end(bool axisVertical) const { return axisVertical ? maxY() : maxX(); }
  double length(bool axisVertical) const { return axisVertical ? height : width; }

  bool intersects(const FilmstripRect& other) const {
    if (isEmpty() || other.isEmpty()) return false;
    return x < other.maxX() && other.x < maxX() && y < other.maxY() && other.y < maxY();
  }
  // The common part; an empty rectangle at the origin when they do not intersect.
  FilmstripRect intersection(const FilmstripRect& other) const {
    if (!intersects(other)) return {};
    const double left = std::max(x, other.x);
    const double top = std::max(y, other.y);
    return {left, top, std::min(maxX(), other.maxX()) - left, std::min(maxY(), other.maxY()) - top};
  }
  FilmstripRect insetBy(double dx, double dy) const {
    return {x + dx, y + dy, width - 2 * dx, height - 2 * dy};
  }
  friend bool operator==(const FilmstripRect&, const FilmstripRect&) = default;
};

}  // namespace kelmora
