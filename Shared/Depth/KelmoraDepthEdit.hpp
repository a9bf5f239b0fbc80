#pragma once

#include "Shared/Depth/PortableDepthEdit.hpp"

namespace kelmora {

struct DepthPoint {
  double x = 0;
  double y = 0;
  bool operator==(const DepthPoint&) const = default;
};

// The refocus edit as the renderers take it; converts field by field with the persisted form.
struct KelmoraDepthEdit {
  DepthPoint focusPointNormalized;
  float focusDisparity = 0;
  float aperture = 2.8f;
  float blurStrengthScale = 1;

  static KelmoraDepthEdit from(const PortableDepthEdit& edit) {
    return {{edit.focusX, edit.focusY}, edit.focusDisparity, edit.aperture, edit.blurStrengthScale};
  }
  PortableDepthEdit portable() const {
    return {focusPointNormalized.x, focusPointNormalized.y, focusDisparity, aperture, blurStrengthScale};
  }
  bool operator==(const KelmoraDepthEdit&) const = default;
};

}  // namespace kelmora
