#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace kelmora {

// The persisted refocus edit of one photo. Values are used as stored; equality is exact.
struct PortableDepthEdit {
  double focusX = 0.5;  // 0...1 across the displayed (upright) photo
  double focusY = 0.5;
  float focusDisparity = 0;  // depth-map value at the focus point
  float aperture = 2.8;      // f-number; the workspace keeps it within 1.4...16
  float blurStrengthScale = 1;

  // Every field finite. A non-finite edit cannot be written, so keepers refuse it (`checked`).
  bool isFinite() const;
  // The edit itself when finite, else none.
  static std::optional<PortableDepthEdit> checked(const PortableDepthEdit& edit);

  bool operator==(const PortableDepthEdit&) const = default;
};

void to_json(nlohmann::json& j, const PortableDepthEdit& edit);
void from_json(const nlohmann::json& j, PortableDepthEdit& edit);

}  // namespace kelmora
