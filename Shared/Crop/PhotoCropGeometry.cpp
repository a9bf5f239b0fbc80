/*
 * Builds, cleans and serialises crop records. The factories and `from_json` take edges and angles
 * as they come; `normalized` brings them into range, and `stored` adds the decision whether the
 * record is worth keeping. `cacheToken` formats the raw edges, so a caller that wants equivalent
 * crops to share a token has to normalise first.
 */
#include "Shared/Crop/PhotoCropGeometry.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace {
// Gives "no lock" a single form; otherwise two equivalent crops would differ under the defaulted
// operator==.
std::optional<CropAspectLock> withoutFree(std::optional<CropAspectLock> lock) {
  if (lock && lock->isFree()) return std::nullopt;
  return lock;
}

double finiteOr(double value, double fallback) {
  return std::isfinite(value) ? value : fallback;
}

// The far edge keeps at least the minimum size past the near edge and stays inside the image.
double farEdge(double value, double nearEdge) {
  double edge = finiteOr(value, 1);
  // Also lifts a far edge that lies before the near one: a near edge of 0.4 with a value of 0.2
  // gives 0.41.
  edge = std::max(edge, nearEdge + PhotoCropGeometry::minimumNormalizedSize);
  edge = std::min(edge, 1.0);
  if (!(edge > nearEdge)) edge = std::min(nearEdge + PhotoCropGeometry::minimumNormalizedSize, 1.0);
  return edge;
}

bool near(double value, double target) {
  // False for NaN, so a record with a NaN edge does not count as the full frame until it has been
  // normalised.
  return std::fabs(value - target) < PhotoCropGeometry::identityTolerance;
}
}  // namespace

PhotoCropGeometry PhotoCropGeometry::edges(double left, double top, double right, double bottom,
                                           double angleDegrees, std::int64_t rotationQuarterTurns,
                                           std::optional<CropAspectLock> lock) {
  return {left, top, right, bottom, angleDegrees, rotationQuarterTurns, withoutFree(std::move(lock))};
}

PhotoCropGeometry PhotoCropGeometry::originSize(double x, double y, double width, double height,
                                                std::int64_t rotationQuarterTurns, double straightenAngle,
                                                std::optional<CropAspectLock> lock) {
  // A sum such as x + width can miss 1 by a rounding step, which is far below identityTolerance.
  return edges(x, y, x + width, y + height, straightenAngle, rotationQuarterTurns, std::move(lock));
}

bool PhotoCropGeometry::clearsStoredGeometry() const {
  // Turns are compared as they stand, so 4 turns do not count as none here; `stored` reduces them
  // before asking.
  return near(left, 0) && near(top, 0) && near(right, 1) && near(bottom, 1) && rotationQuarterTurns == 0 &&
         near(angleDegrees, 0);
}

PhotoCropGeometry PhotoCropGeometry::normalized() const {
  PhotoCropGeometry out;
  // Leaves room for the minimum size: a left edge of 1 becomes 0.99, and the right edge then lands
  // on 1.
  const double maxNear = 1 - minimumNormalizedSize;
  // finiteOr has to run first, because std::clamp cannot bring a NaN into range. The near edges
  // are settled before the far ones, which are measured from them.
  out.left = std::clamp(finiteOr(left, 0), 0.0, maxNear);
  out.top = std::clamp(finiteOr(top, 0), 0.0, maxNear);
  out.right = farEdge(right, out.left);
  out.bottom = farEdge(bottom, out.top);
  out.angleDegrees = std::clamp(finiteOr(angleDegrees, 0), minAngle, maxAngle);
  // The mask handles negative turns too: -1 becomes 3 and 5 becomes 1.
  out.rotationQuarterTurns = normalizedQuarterTurns(rotationQuarterTurns);
  out.aspectLock = withoutFree(aspectLock);
  return out;
}

std::optional<PhotoCropGeometry> PhotoCropGeometry::stored(const std::optional<PhotoCropGeometry>& crop) {
  if (!crop) return std::nullopt;
  auto n = crop->normalized();
  // A lock alone does not keep a record alive: a full frame with a ratio lock is dropped together
  // with its lock.
  if (n.clearsStoredGeometry()) return std::nullopt;
  return n;
}

std::string PhotoCropGeometry::cacheToken() const {
  // The lock is left out, and edges that agree to five decimals give the same text.
  return fmt::format("L{:.5f},T{:.5f},R{:.5f},B{:.5f},a{:.3f},r{}", left, top, right, bottom, angleDegrees,
                     normalizedQuarterTurns(rotationQuarterTurns));
}

bool PhotoCropGeometry::isFinite() const {
  // The order of the tests protects std::get, which throws when the lock holds another kind.
  return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom) &&
         std::isfinite(angleDegrees) &&
         (!aspectLock || !std::holds_alternative<CropAspectLock::Ratio>(aspectLock->kind) ||
          (std::isfinite(std::get<CropAspectLock::Ratio>(aspectLock->kind).width) &&
           std::isfinite(std::get<CropAspectLock::Ratio>(aspectLock->kind).height)));
}

void to_json(nlohmann::json& j, const PhotoCropGeometry& c) {
  JsonObjectWriter w(j);
  w.field("left", c.left);
  w.field("top", c.top);
  w.field("right", c.right);
  w.field("bottom", c.bottom);
  w.field("angleDegrees", c.angleDegrees);
  w.field("rotationQuarterTurns", c.rotationQuarterTurns);
  w.optional("aspectLock", c.aspectLock);
}

void from_json(const nlohmann::json& j, PhotoCropGeometry& c) {
  JsonObjectReader r(j);
  r.required("left", c.left);
  r.required("top", c.top);
  r.required("right", c.right);
  r.required("bottom", c.bottom);
  r.required("angleDegrees", c.angleDegrees);
  r.required("rotationQuarterTurns", c.rotationQuarterTurns);
  r.optional("aspectLock", c.aspectLock);
}

}  // namespace kelmora
