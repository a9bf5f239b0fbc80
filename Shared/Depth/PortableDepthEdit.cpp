/*
 * Checks a refocus edit for finite values and carries its five fields to and from JSON. The writer
 * does not check finiteness itself, so checked has to come before it.
 */
#include "Shared/Depth/PortableDepthEdit.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <cmath>

namespace kelmora {

bool PortableDepthEdit::isFinite() const {
  return std::isfinite(focusX) && std::isfinite(focusY) && std::isfinite(focusDisparity) &&
         std::isfinite(aperture) && std::isfinite(blurStrengthScale);
}

// Refuses the whole edit for one bad field and repairs nothing.
std::optional<PortableDepthEdit> PortableDepthEdit::checked(const PortableDepthEdit& edit) {
  if (!edit.isFinite()) return std::nullopt;
  return edit;
}

void to_json(nlohmann::json& j, const PortableDepthEdit& e) {
  JsonObjectWriter w(j);
  w.field("focusX", e.focusX);
  w.field("focusY", e.focusY);
  w.field("focusDisparity", e.focusDisparity);
  w.field("aperture", e.aperture);
  w.field("blurStrengthScale", e.blurStrengthScale);
}

// The names must match those in to_json exactly, and all five are read as required.
void from_json(const nlohmann::json& j, PortableDepthEdit& e) {
  JsonObjectReader r(j);
  r.required("focusX", e.focusX);
  r.required("focusY", e.focusY);
  r.required("focusDisparity", e.focusDisparity);
  r.required("aperture", e.aperture);
  r.required("blurStrengthScale", e.blurStrengthScale);
}

}  // namespace kelmora
