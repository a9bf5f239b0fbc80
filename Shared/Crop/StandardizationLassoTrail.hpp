#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"

namespace kelmora {

// The recent pointer positions over the photo while a lasso outline is drawn, in unit coordinates of
// the upright photo, oldest first. Positions closer than 0.003 to the last kept one are not kept, so a
// resting pointer does not push the useful history out.
struct StandardizationLassoTrail {
  static constexpr std::size_t maximumPoints = 48;
  static constexpr double minimumSpacing = 0.003;

  std::vector<PhotoCropPoint> points;
  std::optional<PhotoCropPoint> lastInside;
  bool outside = false;

  // A position inside the photo, or none when the pointer left it (the history stays).
  void move(std::optional<PhotoCropPoint> inside);

  bool operator==(const StandardizationLassoTrail&) const = default;
};

// Where the pointer has been heading, for the magnetic path search (which reads only the trail).
struct StandardizationLassoGuidance {
  // Motion shorter than this, in analysis pixels, is too noisy to give a heading.
  static constexpr double headingReachPixels = 12;

  std::vector<PhotoCropPoint> trail;
  double headingX = 0;
  double headingY = 0;
  bool hasHeading = false;

  // None for fewer than two trail points or an analysis of width or height 1 or less.
  static std::optional<StandardizationLassoGuidance> make(const std::vector<PhotoCropPoint>& trail,
                                                          PhotoCropPixelSize analysisSize);

  bool operator==(const StandardizationLassoGuidance&) const = default;
};

}  // namespace kelmora
