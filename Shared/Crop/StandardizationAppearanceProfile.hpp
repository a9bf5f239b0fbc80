#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Json/JsonEnum.hpp"

namespace kelmora {

// Where in the frame (which ninth) a reference object is expected.
enum class StandardizationAppearanceRegion {
  topLeft,
  topCenter,
  topRight,
  middleLeft,
  middleCenter,
  middleRight,
  bottomLeft,
  bottomCenter,
  bottomRight,
};
KELMORA_JSON_ENUM_DECLARE(StandardizationAppearanceRegion)

enum class StandardizationAppearanceInvalidReason { sampleTooSmall, notFinite };
KELMORA_JSON_ENUM_DECLARE(StandardizationAppearanceInvalidReason)

struct StandardizationColorCluster {
  double luminance = 0;
  double chromaB = 0;
  double chromaR = 0;
  double weight = 0;
  double spread = 0;
  bool operator==(const StandardizationColorCluster&) const = default;
};
void to_json(nlohmann::json& j, const StandardizationColorCluster& cluster);
void from_json(const nlohmann::json& j, StandardizationColorCluster& cluster);

struct StandardizationTextureScale {
  std::string name;
  std::int64_t patchRadius = 0;
  double localVariance = 0;
  double meanGradient = 0;
  double contrast = 0;
  double directionality = 0;
  bool operator==(const StandardizationTextureScale&) const = default;
};
void to_json(nlohmann::json& j, const StandardizationTextureScale& scale);
void from_json(const nlohmann::json& j, StandardizationTextureScale& scale);

// What a reference object looks like, as carried inside its reference record. Nothing here computes
// one: a profile is read, tested, compared and written back with its reference. Every key is required
// when reading but `invalidReason`; an unknown region or reason fails the whole profile.
struct StandardizationAppearanceProfile {
  std::int64_t schemaVersion = 1;
  bool valid = false;
  std::optional<StandardizationAppearanceInvalidReason> invalidReason;
  std::int64_t sampleCount = 0;
  double sampleFraction = 0;
  std::int64_t analysisWidth = 0;
  std::int64_t analysisHeight = 0;
  double centroidX = 0;
  double centroidY = 0;
  double boundsX = 0;
  double boundsY = 0;
  double boundsWidth = 0;
  double boundsHeight = 0;
  double luminanceMean = 0;
  double luminanceStd = 0;
  double chromaBMean = 0;
  double chromaRMean = 0;
  double chromaSpread = 0;
  std::vector<StandardizationColorCluster> clusters;
  std::vector<double> luminanceHistogram;
  std::vector<double> chromaBHistogram;
  std::vector<double> chromaRHistogram;
  std::vector<StandardizationTextureScale> textureScales;
  std::vector<double> orientationHistogram;
  double meanGradient = 0;
  double strongGradientRatio = 0;
  StandardizationAppearanceRegion expectedRegion = StandardizationAppearanceRegion::middleCenter;
  double spatialSigmaX = 0;
  double spatialSigmaY = 0;
  double sampleSpreadX = 0;
  double sampleSpreadY = 0;

  // Every measured double finite and the sample count not negative; the layout version and the
  // analysis and patch sizes are not looked at.
  bool isFiniteProfile() const;
  // Marked valid, with no reason against it, and finite: only such a profile is kept with a reference.
  bool isUsable() const;

  bool operator==(const StandardizationAppearanceProfile&) const = default;
};
void to_json(nlohmann::json& j, const StandardizationAppearanceProfile& profile);
void from_json(const nlohmann::json& j, StandardizationAppearanceProfile& profile);

}  // namespace kelmora
