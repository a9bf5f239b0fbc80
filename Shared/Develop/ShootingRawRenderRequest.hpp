#pragma once

#include "Shared/Develop/ShootingDevelopSettings.hpp"

#include <optional>
#include <string>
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
};

}  // namespace kelmora
