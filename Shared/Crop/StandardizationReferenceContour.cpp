/*
 * Checks and clamps a traced outline and converts it to and from JSON. The JSON reader fills the
 * three lists without comparing them, so stored() is the step that confirms they fit together. It
 * works on a copy and refuses the whole outline for one bad value instead of dropping single
 * points, because each flag belongs to the anchor at the same index.
 */
#include "Shared/Crop/StandardizationReferenceContour.hpp"

#include <algorithm>
#include <cmath>

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {

constexpr EnumName<StandardizationContourOrigin> kContourOriginNames[] = {
    {StandardizationContourOrigin::lasso, "lasso"},
    {StandardizationContourOrigin::detected, "detected"},
    {StandardizationContourOrigin::edited, "edited"},
};

bool isFinite(const StandardizationReferenceContour::Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

StandardizationReferenceContour::Point clamped(const StandardizationReferenceContour::Point& p) {
  return {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
}

}  // namespace

KELMORA_JSON_ENUM(StandardizationContourOrigin, kContourOriginNames)

std::optional<StandardizationReferenceContour> StandardizationReferenceContour::stored() const {
  // The outline points are counted apart from the anchors, since the two numbers need not match.
  if (anchors.empty() || anchors.size() != straight.size() || points.size() < 3) return std::nullopt;
  // Tested before clamping, which would turn an infinity into 0 or 1 and let NaN through
  // unchanged.
  if (!std::all_of(anchors.begin(), anchors.end(), isFinite) ||
      !std::all_of(points.begin(), points.end(), isFinite))
    return std::nullopt;
  StandardizationReferenceContour out;
  out.straight = straight;
  out.anchors.reserve(anchors.size());
  // Appends in order and skips nothing, so out.anchors[i] still pairs with out.straight[i].
  std::transform(anchors.begin(), anchors.end(), std::back_inserter(out.anchors), clamped);
  out.points.reserve(points.size());
  std::transform(points.begin(), points.end(), std::back_inserter(out.points), clamped);
  return out;
}

void to_json(nlohmann::json& j, const StandardizationReferenceContour::Point& p) {
  JsonObjectWriter w(j);
  w.field("x", p.x);
  w.field("y", p.y);
}

void from_json(const nlohmann::json& j, StandardizationReferenceContour::Point& p) {
  JsonObjectReader r(j);
  r.required("x", p.x);
  r.required("y", p.y);
}

void to_json(nlohmann::json& j, const StandardizationReferenceContour& c) {
  JsonObjectWriter w(j);
  w.field("anchors", c.anchors);
  w.field("straight", c.straight);
  w.field("points", c.points);
}

void from_json(const nlohmann::json& j, StandardizationReferenceContour& c) {
  JsonObjectReader r(j);
  r.required("anchors", c.anchors);
  r.required("straight", c.straight);
  r.required("points", c.points);
}

}  // namespace kelmora
