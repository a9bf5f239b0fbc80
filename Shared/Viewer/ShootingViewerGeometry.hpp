#pragma once

namespace kelmora {

// A rectangle in points or in unit coordinates (origin top left unless a name says otherwise).
struct ShootingViewerRect {
  double x = 0, y = 0, width = 0, height = 0;
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  friend bool operator==(const ShootingViewerRect&, const ShootingViewerRect&) = default;
};

struct ShootingViewerPoint {
  double x = 0, y = 0;
  friend bool operator==(const ShootingViewerPoint&, const ShootingViewerPoint&) = default;
};

// A size in points (or pixels where a rule says so), as the viewer lays documents out.
struct ShootingViewerSize {
  double width = 0, height = 0;
  friend bool operator==(const ShootingViewerSize&, const ShootingViewerSize&) = default;
};

}  // namespace kelmora
