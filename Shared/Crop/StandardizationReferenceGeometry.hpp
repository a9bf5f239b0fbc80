#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

#include "Shared/Crop/CropEditorModel.hpp"
#include "Shared/Json/JsonEnum.hpp"

namespace kelmora {

// A line a user draws along a feature of a reference object that must be level or upright, in unit
// coordinates of the upright photo (y downward).
struct StandardizationReferenceEdge {
  double startX = 0;
  double startY = 0;
  double endX = 0;
  double endY = 0;

  // Clamped into the photo; none when a coordinate is not finite or the clamped line is shorter
  // than 0.01.
  std::optional<StandardizationReferenceEdge> stored() const;
  bool operator==(const StandardizationReferenceEdge&) const = default;
};

// JSON: the four numbers, all required.
void to_json(nlohmann::json& j, const StandardizationReferenceEdge& edge);
void from_json(const nlohmann::json& j, StandardizationReferenceEdge& edge);

enum class StandardizationReferenceOrientation { horizontal, vertical };
KELMORA_JSON_ENUM_DECLARE(StandardizationReferenceOrientation)

// The extent and axis of a reference object: an ellipse-like region in unit coordinates of the upright
// photo.
struct StandardizationReferenceRegionGeometry {
  double centerX = 0.5;
  double centerY = 0.5;
  double majorAxisLength = 0.1;  // valid strictly between 0.002 and 2
  double minorAxisLength = 0.1;
  std::optional<double> angle;  // degrees, -90...90; none without a definite axis
  StandardizationReferenceOrientation orientation = StandardizationReferenceOrientation::horizontal;

  double breadth() const;
  double depth() const;
  bool hasDefiniteAxis() const { return angle.has_value(); }
  // The longer length as the major axis (the angle turned a quarter when they swap), the centre
  // clamped, the angle clamped; none for lengths out of range, non-finite numbers or |angle| > 90.01.
  std::optional<StandardizationReferenceRegionGeometry> stored() const;
  StandardizationReferenceOrientation suggestedOrientation(StandardizationReferenceOrientation keeping) const;
  bool operator==(const StandardizationReferenceRegionGeometry&) const = default;
};

// JSON: centre, both lengths and the orientation required; the angle only when present.
void to_json(nlohmann::json& j, const StandardizationReferenceRegionGeometry& region);
void from_json(const nlohmann::json& j, StandardizationReferenceRegionGeometry& region);

// Turning a reference edge into a straighten angle for the crop editor. Pure; any thread.
namespace StandardizationReferenceGeometry {

// The edge's angle as the crop editor shows it (turned and straightened), -90...90 degrees, positive when
// the line rises toward the right, whichever end was drawn first; 0 for a line shorter than 1e-4 pixels.
double visualTiltDegrees(const StandardizationReferenceEdge& edge, PhotoCropPixelSize imageSize,
                         const CropEditorModel& model);
// How far the tilt is from level (horizontal) or upright (vertical).
double alignmentErrorDegrees(double tilt, StandardizationReferenceOrientation orientation);
// A line through the photo's middle spanning 60 % of its width, rising by `tiltDegrees` in pixels.
StandardizationReferenceEdge edge(double tiltDegrees, PhotoCropPixelSize imageSize);
// The model straightened so the edge shows level or upright (free lock; the angle limited to ±45).
CropEditorModel straightened(const StandardizationReferenceEdge& edge, PhotoCropPixelSize imageSize,
                             const CropEditorModel& model, StandardizationReferenceOrientation orientation);

}  // namespace StandardizationReferenceGeometry

// Straightening and centring a crop from a reference's edge, region or contour.
namespace PhotoGeometryTools {

StandardizationReferenceOrientation straightenOrientation(const StandardizationReferenceEdge& edge,
                                                          PhotoCropPixelSize imageSize,
                                                          const CropEditorModel& model);
// The edge's deviation from the nearer axis added to the angle, then the lock re-applied at that angle.
CropEditorModel straighten(const CropEditorModel& model, const CropAspectLock& lock,
                           const StandardizationReferenceEdge& edge, PhotoCropPixelSize imageSize);
CropEditorModel center(const CropEditorModel& model, PhotoCropPoint selectionCenter);
// The region's centre, else the mean of at least three contour points; oriented units.
std::optional<PhotoCropPoint> selectionCenter(
    const std::optional<StandardizationReferenceRegionGeometry>& region,
    const std::vector<PhotoCropPoint>& contour);

}  // namespace PhotoGeometryTools

}  // namespace kelmora
