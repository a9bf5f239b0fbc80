#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

#include "Shared/Json/JsonEnum.hpp"

namespace kelmora {

// A traced outline of a reference object, in unit coordinates of the upright photo (y downward): the
// anchors the user placed, whether the segment leaving each anchor is straight, and the closed polygon.
struct StandardizationReferenceContour {
  struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
  };

  std::vector<Point> anchors;
  std::vector<bool> straight;
  std::vector<Point> points;

  // Coordinates clamped into the photo; none without an anchor, with a flag count other than the anchor
  // count, with fewer than three outline points, or with any coordinate not finite.
  std::optional<StandardizationReferenceContour> stored() const;

  bool operator==(const StandardizationReferenceContour&) const = default;
};

void to_json(nlohmann::json& j, const StandardizationReferenceContour::Point& point);
void from_json(const nlohmann::json& j, StandardizationReferenceContour::Point& point);
// All three keys required.
void to_json(nlohmann::json& j, const StandardizationReferenceContour& contour);
void from_json(const nlohmann::json& j, StandardizationReferenceContour& contour);

// How a reference's outline came about; stored as the case name.
enum class StandardizationContourOrigin { lasso, detected, edited };
KELMORA_JSON_ENUM_DECLARE(StandardizationContourOrigin)

}  // namespace kelmora
