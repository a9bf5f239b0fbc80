#pragma once

#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kelmora {

// One RAW render as the renderers take it: the neutral to develop with, the size and quality asked
// for, and the develop settings with the token that keys the developed image in caches.
struct ShootingRawRenderRequest {
  struct Manual {
    double temperatureKelvin = 5500;
    double tint = 0;
    bool operator==(const Manual&) const = default;
  };
  struct FileDefault {
    bool operator==(const FileDefault&) const = default;
  };
  using Neutral = std::variant<Manual, FileDefault>;

  Neutral neutral = FileDefault{};
  int maxPixel = 0;
  bool draft = false;
  bool nativeResolution = false;
  std::string developCacheToken = "dev0";
  std::optional<ShootingDevelopSettings> develop;  // normalised, never the identity

  bool operator==(const ShootingRawRenderRequest&) const = default;

  // Nothing for a file that is not RAW (by its lower-cased extension). A manual balance is
  // normalised first; develop settings that normalise to the identity are dropped.
  static std::optional<ShootingRawRenderRequest> make(std::string_view filename,
                                                      const ShootingWhiteBalance& balance, int maxPixel,
                                                      bool draft, bool nativeResolution,
                                                      const std::optional<ShootingDevelopSettings>& develop);

  bool overridesNeutral() const { return std::holds_alternative<Manual>(neutral); }
  // Keys the decoded image before develop: file, neutral (whole Kelvin and tint), size and draft,
  // e.g. "F|manual|5500|-13|px3200|d0". Two requests with equal keys may share a decode.
  std::string whiteBalanceCacheKey(std::string_view fileIdentity) const;
  // The white-balance key plus "|" and the develop token, unless no develop change applies.
  std::string cacheKey(std::string_view fileIdentity) const;
};

}  // namespace kelmora
