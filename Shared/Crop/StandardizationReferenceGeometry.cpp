/*
 * Measures how a drawn reference line is tilted in the crop editor and turns that tilt into a new
 * straighten angle, and also checks, stores and centres on reference regions. A line in unit
 * coordinates is scaled to pixels, mapped through the model and measured in degrees; its deviation
 * from level or upright is then added to the model's current angle. The functions return new
 * values and leave the model, edge or region they were given unchanged. The stored() methods are
 * the gate for ranges, which the JSON readers here do not check.
 */
#include "Shared/Crop/StandardizationReferenceGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {
constexpr double degreesPerRadian = 180 / std::numbers::pi;

constexpr EnumName<StandardizationReferenceOrientation> kOrientationNames[] = {
    {StandardizationReferenceOrientation::horizontal, "horizontal"},
    {StandardizationReferenceOrientation::vertical, "vertical"},
};
}  // namespace

KELMORA_JSON_ENUM(StandardizationReferenceOrientation, kOrientationNames)

void to_json(nlohmann::json& j, const StandardizationReferenceEdge& e) {
  JsonObjectWriter w(j);
  w.field("startX", e.startX);
  w.field("startY", e.startY);
  w.field("endX", e.endX);
  w.field("endY", e.endY);
}

void from_json(const nlohmann::json& j, StandardizationReferenceEdge& e) {
  JsonObjectReader r(j);
  r.required("startX", e.startX);
  r.required("startY", e.startY);
  r.required("endX", e.endX);
  r.required("endY", e.endY);
}

void to_json(nlohmann::json& j, const StandardizationReferenceRegionGeometry& g) {
  JsonObjectWriter w(j);
  w.field("centerX", g.centerX);
  w.field("centerY", g.centerY);
  w.field("majorAxisLength", g.majorAxisLength);
  w.field("minorAxisLength", g.minorAxisLength);
  w.optional("angle", g.angle);
  w.field("orientation", g.orientation);
}

void from_json(const nlohmann::json& j, StandardizationReferenceRegionGeometry& g) {
  JsonObjectReader r(j);
  r.required("centerX", g.centerX);
  r.required("centerY", g.centerY);
  r.required("majorAxisLength", g.majorAxisLength);
  r.required("minorAxisLength", g.minorAxisLength);
  r.optional("angle", g.angle);
  r.required("orientation", g.orientation);
}

std::optional<StandardizationReferenceEdge> StandardizationReferenceEdge::stored() const {
  // Comes before clamping, which would turn an infinite coordinate into a valid-looking border
  // position.
  for (const double v : {startX, startY, endX, endY})
    if (!std::isfinite(v)) return std::nullopt;
  const StandardizationReferenceEdge e{std::clamp(startX, 0.0, 1.0), std::clamp(startY, 0.0, 1.0),
                                       std::clamp(endX, 0.0, 1.0), std::clamp(endY, 0.0, 1.0)};
  const double dx = e.endX - e.startX, dy = e.endY - e.startY;
  // Compares squared lengths, so 1e-4 stands for 0.01. Measuring the clamped line matters: one
  // from (1.2, 0.5) to (1.5, 0.5) shrinks to a single point on the border and is refused.
  if (dx * dx + dy * dy < 1e-4) return std::nullopt;
  return e;
}

double StandardizationReferenceRegionGeometry::breadth() const {
  // The orientation tells which way the major axis runs, so a horizontal region is as broad as its
  // major axis and a vertical one as broad as its minor axis; depth() is the counterpart.
  return orientation == StandardizationReferenceOrientation::horizontal ? majorAxisLength : minorAxisLength;
}

double StandardizationReferenceRegionGeometry::depth() const {
  return orientation == StandardizationReferenceOrientation::vertical ? majorAxisLength : minorAxisLength;
}

std::optional<StandardizationReferenceRegionGeometry> StandardizationReferenceRegionGeometry::stored() const {
  for (const double v : {centerX, centerY, majorAxisLength, minorAxisLength})
    if (!std::isfinite(v)) return std::nullopt;
  const auto inRange = [](double length) { return length > 0.002 && length < 2; };
  if (!inRange(majorAxisLength) || !inRange(minorAxisLength)) return std::nullopt;
  StandardizationReferenceRegionGeometry r = *this;
  // Taken from the untouched fields, as r is about to be reordered. Equal lengths do not count as
  // swapped, so their angle stays as it is.
  const bool swapped = minorAxisLength > majorAxisLength;
  r.majorAxisLength = std::max(majorAxisLength, minorAxisLength);
  r.minorAxisLength = std::min(majorAxisLength, minorAxisLength);
  r.centerX = std::clamp(centerX, 0.0, 1.0);
  r.centerY = std::clamp(centerY, 0.0, 1.0);
  if (angle) {
    // The small margin above 90 accepts rounding noise: 90.005 is clamped to 90, while 90.02 is
    // refused.
    if (!std::isfinite(*angle) || std::fabs(*angle) > 90.01) return std::nullopt;
    double a = std::clamp(*angle, -90.0, 90.0);
    // The angle follows the major axis, so it turns by 90 when the lengths trade places, in the
    // direction that stays within ±90. Lengths 0.2 and 0.4 with angle 30 become 0.4 and 0.2 with
    // angle -60.
    if (swapped) a = a >= 0 ? a - 90 : a + 90;
    r.angle = a;
  }
  return r;
}

StandardizationReferenceOrientation StandardizationReferenceRegionGeometry::suggestedOrientation(
    StandardizationReferenceOrientation keeping) const {
  if (!angle) return keeping;
  return std::fabs(*angle) <= 45 ? StandardizationReferenceOrientation::horizontal
                                 : StandardizationReferenceOrientation::vertical;
}

namespace StandardizationReferenceGeometry {

double visualTiltDegrees(const StandardizationReferenceEdge& edge, PhotoCropPixelSize size,
                         const CropEditorModel& model) {
  // Scaled to pixels first, because unit coordinates distort angles in a photo that is not square.
  const PhotoCropPoint s = model.straightenedPixel({edge.startX * size.width, edge.startY * size.height});
  const PhotoCropPoint e = model.straightenedPixel({edge.endX * size.width, edge.endY * size.height});
  double dx = e.x - s.x, dy = e.y - s.y;
  if (const double a = model.straightenAngle / degreesPerRadian; std::fabs(a) >= 1e-12) {
    // With y downward a positive angle turns the vector clockwise on screen: (1, 0) becomes (cos
    // a, sin a), which points down to the right.
    const double rx = dx * std::cos(a) - dy * std::sin(a), ry = dx * std::sin(a) + dy * std::cos(a);
    dx = rx, dy = ry;
  }
  if (std::fabs(dx) <= 1e-4 && std::fabs(dy) <= 1e-4) return 0;
  // Both branches measure toward the right, so the drawing direction drops out: (10, -5) and (-10,
  // 5) both give about 26.6. An exactly vertical line gives 90 when drawn upward and -90 when
  // drawn downward, and alignmentErrorDegrees() turns either into 0 for the vertical orientation.
  return (dx < 0 ? std::atan2(dy, std::fabs(dx)) : std::atan2(-dy, std::fabs(dx))) * degreesPerRadian;
}

double alignmentErrorDegrees(double tilt, StandardizationReferenceOrientation orientation) {
  if (orientation == StandardizationReferenceOrientation::horizontal) return tilt;
  // Picks the upright direction on the same side as the tilt: 80 gives -10 and -80 gives 10.
  return tilt >= 0 ? tilt - 90 : tilt + 90;
}

StandardizationReferenceEdge edge(double tilt, PhotoCropPixelSize size) {
  // The whole rise goes into the end point, and the result is not clamped. In a 400 by 300 photo a
  // tilt of 45 rises 240 pixels from y = 150 to -90, so endY is -0.3.
  return {0.2, 0.5, 0.8,
          (0.5 * size.height - 0.6 * size.width * std::tan(tilt / degreesPerRadian)) / size.height};
}

CropEditorModel straightened(const StandardizationReferenceEdge& edge, PhotoCropPixelSize size,
                             const CropEditorModel& model, StandardizationReferenceOrientation orientation) {
  // Uses the edge as given, without the stored() check that PhotoGeometryTools::straighten makes.
  const double d = alignmentErrorDegrees(visualTiltDegrees(edge, size, model), orientation);
  if (!std::isfinite(d)) return model;
  return model.withStraighten(model.straightenAngle + d, CropAspectLock::free());
}

}  // namespace StandardizationReferenceGeometry

namespace PhotoGeometryTools {

StandardizationReferenceOrientation straightenOrientation(const StandardizationReferenceEdge& edge,
                                                          PhotoCropPixelSize size,
                                                          const CropEditorModel& model) {
  return std::fabs(StandardizationReferenceGeometry::visualTiltDegrees(edge, size, model)) <= 45
             ? StandardizationReferenceOrientation::horizontal
             : StandardizationReferenceOrientation::vertical;
}

CropEditorModel straighten(const CropEditorModel& model, const CropAspectLock& lock,
                           const StandardizationReferenceEdge& edge, PhotoCropPixelSize size) {
  const auto e = edge.stored();
  // A refused edge returns the model as it was, without applying the lock either.
  if (!e) return model;
  const double t = StandardizationReferenceGeometry::visualTiltDegrees(*e, size, model);
  // Corrects toward the nearer axis, so the turn stays within 45 degrees: 30 gives 30, 60 gives
  // -30 and -70 gives 20.
  const double d = std::fabs(t) <= 45 ? t : (t >= 0 ? t - 90 : t + 90);
  const CropEditorModel m =
      std::isfinite(d) ? model.withStraighten(model.straightenAngle + d, CropAspectLock::free()) : model;
  // Reads the angle back from m instead of adding d again, so the lock is applied at the angle the
  // first call actually set. This also runs when d was not finite.
  return m.withStraighten(m.straightenAngle, lock);
}

CropEditorModel center(const CropEditorModel& model, PhotoCropPoint selectionCenter) {
  return model.centeredOn(selectionCenter);
}

std::optional<PhotoCropPoint> selectionCenter(
    const std::optional<StandardizationReferenceRegionGeometry>& region,
    const std::vector<PhotoCropPoint>& contour) {
  if (region) return PhotoCropPoint{region->centerX, region->centerY};
  if (contour.size() < 3) return std::nullopt;
  PhotoCropPoint sum;
  // Averages the corner points, not the enclosed area, so a side with many points pulls the centre
  // toward it.
  for (const PhotoCropPoint& p : contour) sum.x += p.x, sum.y += p.y;
  const double n = static_cast<double>(contour.size());
  return PhotoCropPoint{sum.x / n, sum.y / n};
}

}  // namespace PhotoGeometryTools

}  // namespace kelmora
