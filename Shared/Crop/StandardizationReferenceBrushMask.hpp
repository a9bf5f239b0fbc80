#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <vector>

#include "Shared/Json/JsonEnum.hpp"

namespace kelmora {

struct StandardizationBrushPoint {
  double x = 0;
  double y = 0;
  bool operator==(const StandardizationBrushPoint&) const = default;
};
void to_json(nlohmann::json& j, const StandardizationBrushPoint& point);
void from_json(const nlohmann::json& j, StandardizationBrushPoint& point);

enum class StandardizationBrushMode { add, erase };
KELMORA_JSON_ENUM_DECLARE(StandardizationBrushMode)

struct StandardizationBrushStroke {
  std::vector<StandardizationBrushPoint> points;  // unit coordinates of the upright photo
  double radiusNormalized = 0;                    // a fraction of the photo's smaller side
  StandardizationBrushMode mode = StandardizationBrushMode::add;
  bool operator==(const StandardizationBrushStroke&) const = default;
};
void to_json(nlohmann::json& j, const StandardizationBrushStroke& stroke);
void from_json(const nlohmann::json& j, StandardizationBrushStroke& stroke);

// The strokes painted over a reference object, in painting order.
struct StandardizationReferenceBrushMask {
  static constexpr std::size_t maximumStrokes = 48;
  static constexpr std::size_t maximumPointsPerStroke = 64;
  static constexpr double minimumRadius = 0.0001;  // exclusive
  static constexpr double maximumRadius = 0.75;    // inclusive

  std::vector<StandardizationBrushStroke> strokes;

  // Points with a non-finite coordinate dropped, the rest clamped into the photo; strokes left without a
  // point or with a radius out of range dropped; a longer stroke thinned evenly to 64 points keeping
  // both ends; only the latest 48 strokes kept. None when no stroke survives.
  std::optional<StandardizationReferenceBrushMask> validated() const;

  bool operator==(const StandardizationReferenceBrushMask&) const = default;
};
void to_json(nlohmann::json& j, const StandardizationReferenceBrushMask& mask);
void from_json(const nlohmann::json& j, StandardizationReferenceBrushMask& mask);

}  // namespace kelmora
