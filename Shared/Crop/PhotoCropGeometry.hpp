#pragma once

#include "Shared/Crop/CropAspectLock.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kelmora {

// How a photo is cropped, straightened and turned. Edges are fractions of the turned image; reading
// does not normalise, and every keeper of a crop passes it through `stored` first.
struct PhotoCropGeometry {
  static constexpr double minimumNormalizedSize = 0.01;
  static constexpr double minAngle = -45, maxAngle = 45;
  static constexpr double identityTolerance = 1e-12;

  double left = 0;
  double top = 0;
  double right = 1;
  double bottom = 1;
  double angleDegrees = 0;
  std::int64_t rotationQuarterTurns = 0;
  std::optional<CropAspectLock> aspectLock;

  // Keep the numbers as passed; a `free` lock becomes absent.
  static PhotoCropGeometry edges(double left, double top, double right, double bottom, double angleDegrees,
                                 std::int64_t rotationQuarterTurns, std::optional<CropAspectLock> lock = {});
  static PhotoCropGeometry originSize(double x, double y, double width, double height,
                                      std::int64_t rotationQuarterTurns, double straightenAngle,
                                      std::optional<CropAspectLock> lock = {});

  double width() const { return right - left; }
  double height() const { return bottom - top; }
  // Full frame within 1e-12, no turns, no angle (the lock is not looked at).
  bool clearsStoredGeometry() const;

  // Non-finite edges and angles are replaced (left/top 0, right/bottom 1, angle 0), then clamped; the
  // crop keeps at least 1% of each side; turns reduced into 0...3; a free lock becomes absent.
  PhotoCropGeometry normalized() const;
  // None for none and for a crop whose normalised form is the full frame; else the normalised crop.
  static std::optional<PhotoCropGeometry> stored(const std::optional<PhotoCropGeometry>& crop);
  static std::int64_t normalizedQuarterTurns(std::int64_t turns) { return turns & 3; }
  // "L%.5f,T%.5f,R%.5f,B%.5f,a%.3f,r%d" of the raw values, turns reduced.
  std::string cacheToken() const;
  bool isFinite() const;

  bool operator==(const PhotoCropGeometry&) const = default;
};

void to_json(nlohmann::json& j, const PhotoCropGeometry& crop);
void from_json(const nlohmann::json& j, PhotoCropGeometry& crop);

}  // namespace kelmora
