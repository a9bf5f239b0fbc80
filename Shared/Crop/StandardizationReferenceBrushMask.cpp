/*
 * Cleans painted brush strokes and converts them to and from JSON. The JSON readers here make no
 * range checks of their own, so the limits hold for a mask that came out of validated(), which
 * builds a new mask and leaves the original as it was. Each stroke passes through point filtering,
 * the radius test and thinning in that order, and the stroke limit is applied last, to the
 * survivors.
 */
#include "Shared/Crop/StandardizationReferenceBrushMask.hpp"

#include <algorithm>
#include <cmath>

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {

constexpr EnumName<StandardizationBrushMode> kBrushModeNames[] = {
    {StandardizationBrushMode::add, "add"},
    {StandardizationBrushMode::erase, "erase"},
};

// Even picks over the stroke by rounded fractional index; rounding keeps both ends exactly.
std::vector<StandardizationBrushPoint> thinned(const std::vector<StandardizationBrushPoint>& points,
                                               std::size_t count) {
  const std::size_t n = points.size();
  // Needs a non-empty stroke and a count of at least 2, or n - 1 wraps around or the division is
  // by zero; validated() passes more than 64 points and a count of 64. With 127 points the step is
  // 126 / 63 = 2, which picks indices 0, 2, 4 and so on up to 126.
  const double step = static_cast<double>(n - 1) / static_cast<double>(count - 1);
  std::vector<StandardizationBrushPoint> out;
  out.reserve(count);
  for (std::size_t j = 0; j < count; ++j) {
    const auto index = static_cast<std::size_t>(std::round(step * static_cast<double>(j)));
    out.push_back(points[std::min(index, n - 1)]);
  }
  return out;
}

}  // namespace

KELMORA_JSON_ENUM(StandardizationBrushMode, kBrushModeNames)

std::optional<StandardizationReferenceBrushMask> StandardizationReferenceBrushMask::validated() const {
  StandardizationReferenceBrushMask out;
  for (const auto& stroke : strokes) {
    StandardizationBrushStroke kept{{}, stroke.radiusNormalized, stroke.mode};
    for (const auto& p : stroke.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      kept.points.push_back({std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)});
    }
    const double r = stroke.radiusNormalized;
    // The finite test has to be explicit: NaN compares false with both limits and would get past
    // them.
    if (kept.points.empty() || !std::isfinite(r) || r <= minimumRadius || r > maximumRadius) continue;
    // Counted after the filter above, so dropped points do not use up the 64.
    if (kept.points.size() > maximumPointsPerStroke)
      kept.points = thinned(kept.points, maximumPointsPerStroke);
    out.strokes.push_back(std::move(kept));
  }
  // Erases from the front, where the oldest strokes are: with 50 survivors the first 2 go.
  if (out.strokes.size() > maximumStrokes)
    out.strokes.erase(out.strokes.begin(), out.strokes.end() - static_cast<std::ptrdiff_t>(maximumStrokes));
  if (out.strokes.empty()) return std::nullopt;
  return out;
}

void to_json(nlohmann::json& j, const StandardizationBrushPoint& p) {
  JsonObjectWriter w(j);
  w.field("x", p.x);
  w.field("y", p.y);
}

void from_json(const nlohmann::json& j, StandardizationBrushPoint& p) {
  JsonObjectReader r(j);
  r.required("x", p.x);
  r.required("y", p.y);
}

void to_json(nlohmann::json& j, const StandardizationBrushStroke& s) {
  JsonObjectWriter w(j);
  w.field("points", s.points);
  w.field("radiusNormalized", s.radiusNormalized);
  w.field("mode", s.mode);
}

void from_json(const nlohmann::json& j, StandardizationBrushStroke& s) {
  JsonObjectReader r(j);
  r.required("points", s.points);
  r.required("radiusNormalized", s.radiusNormalized);
  r.required("mode", s.mode);
}

void to_json(nlohmann::json& j, const StandardizationReferenceBrushMask& m) {
  JsonObjectWriter w(j);
  w.field("strokes", m.strokes);
}

void from_json(const nlohmann::json& j, StandardizationReferenceBrushMask& m) {
  JsonObjectReader r(j);
  r.required("strokes", m.strokes);
}

}  // namespace kelmora
