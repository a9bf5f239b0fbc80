/*
 * Turns an appearance profile, with the clusters and texture scales inside it, into JSON and back,
 * and tests whether its numbers can be used. Writers and readers list the same keys one by one,
 * and the two enums go through the name tables below. Reading does not run the numeric tests, so a
 * profile that reads well can still be unusable and isUsable has to be asked separately.
 */
#include "Shared/Crop/StandardizationAppearanceProfile.hpp"

#include <algorithm>
#include <cmath>

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {

// These texts are what the JSON holds, so changing one makes profiles written with the old text
// fail to read. A new enumerator needs its own row here.
constexpr EnumName<StandardizationAppearanceRegion> kRegionNames[] = {
    {StandardizationAppearanceRegion::topLeft, "topLeft"},
    {StandardizationAppearanceRegion::topCenter, "topCenter"},
    {StandardizationAppearanceRegion::topRight, "topRight"},
    {StandardizationAppearanceRegion::middleLeft, "middleLeft"},
    {StandardizationAppearanceRegion::middleCenter, "middleCenter"},
    {StandardizationAppearanceRegion::middleRight, "middleRight"},
    {StandardizationAppearanceRegion::bottomLeft, "bottomLeft"},
    {StandardizationAppearanceRegion::bottomCenter, "bottomCenter"},
    {StandardizationAppearanceRegion::bottomRight, "bottomRight"},
};

constexpr EnumName<StandardizationAppearanceInvalidReason> kInvalidReasonNames[] = {
    {StandardizationAppearanceInvalidReason::sampleTooSmall, "sampleTooSmall"},
    {StandardizationAppearanceInvalidReason::notFinite, "notFinite"},
};

// An empty vector counts as finite, since all_of is true for an empty range, so a profile is not
// turned down for having no histograms.
bool allFinite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// A braced list of doubles picks this overload over the vector one, so the checks below build no
// vector for it.
bool allFinite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

KELMORA_JSON_ENUM(StandardizationAppearanceRegion, kRegionNames)
KELMORA_JSON_ENUM(StandardizationAppearanceInvalidReason, kInvalidReasonNames)

bool StandardizationAppearanceProfile::isFiniteProfile() const {
  // Zero passes: a default profile is finite, and only its valid flag of false keeps it from being
  // usable.
  if (sampleCount < 0) return false;
  if (!allFinite({sampleFraction, centroidX, centroidY, boundsX, boundsY, boundsWidth, boundsHeight,
                  luminanceMean, luminanceStd, chromaBMean, chromaRMean, chromaSpread, meanGradient,
                  strongGradientRatio, spatialSigmaX, spatialSigmaY, sampleSpreadX, sampleSpreadY})) {
    return false;
  }
  if (!allFinite(luminanceHistogram) || !allFinite(chromaBHistogram) || !allFinite(chromaRHistogram) ||
      !allFinite(orientationHistogram)) {
    return false;
  }
  // One NaN or infinity in a single cluster turns down the whole profile; having no clusters at
  // all is accepted.
  for (const auto& c : clusters) {
    if (!allFinite({c.luminance, c.chromaB, c.chromaR, c.weight, c.spread})) return false;
  }
  for (const auto& t : textureScales) {
    if (!allFinite({t.localVariance, t.meanGradient, t.contrast, t.directionality})) return false;
  }
  return true;
}

bool StandardizationAppearanceProfile::isUsable() const {
  // The flag and the reason are read from separate keys and may disagree: valid set to true with
  // the reason sampleTooSmall is still not usable. The scan of the numbers runs last, after the
  // two cheap tests.
  return valid && !invalidReason && isFiniteProfile();
}

// The keys here and in from_json below must stay the same; a key renamed on one side only would
// leave written clusters that no longer read.
void to_json(nlohmann::json& j, const StandardizationColorCluster& c) {
  JsonObjectWriter w(j);
  w.field("luminance", c.luminance);
  w.field("chromaB", c.chromaB);
  w.field("chromaR", c.chromaR);
  w.field("weight", c.weight);
  w.field("spread", c.spread);
}

void from_json(const nlohmann::json& j, StandardizationColorCluster& c) {
  JsonObjectReader r(j);
  // No range is checked: a negative weight or spread is kept as read, and isFiniteProfile lets it
  // pass too.
  r.required("luminance", c.luminance);
  r.required("chromaB", c.chromaB);
  r.required("chromaR", c.chromaR);
  r.required("weight", c.weight);
  r.required("spread", c.spread);
}

void to_json(nlohmann::json& j, const StandardizationTextureScale& t) {
  JsonObjectWriter w(j);
  w.field("name", t.name);
  w.field("patchRadius", t.patchRadius);
  w.field("localVariance", t.localVariance);
  w.field("meanGradient", t.meanGradient);
  w.field("contrast", t.contrast);
  w.field("directionality", t.directionality);
}

void from_json(const nlohmann::json& j, StandardizationTextureScale& t) {
  JsonObjectReader r(j);
  r.required("name", t.name);
  r.required("patchRadius", t.patchRadius);
  r.required("localVariance", t.localVariance);
  r.required("meanGradient", t.meanGradient);
  r.required("contrast", t.contrast);
  r.required("directionality", t.directionality);
}

void to_json(nlohmann::json& j, const StandardizationAppearanceProfile& p) {
  JsonObjectWriter w(j);
  // Written as the profile holds it, not as a constant of this code, so a profile read with
  // version 2 goes back out with version 2.
  w.field("schemaVersion", p.schemaVersion);
  w.field("valid", p.valid);
  w.optional("invalidReason", p.invalidReason);
  w.field("sampleCount", p.sampleCount);
  w.field("sampleFraction", p.sampleFraction);
  w.field("analysisWidth", p.analysisWidth);
  w.field("analysisHeight", p.analysisHeight);
  w.field("centroidX", p.centroidX);
  w.field("centroidY", p.centroidY);
  w.field("boundsX", p.boundsX);
  w.field("boundsY", p.boundsY);
  w.field("boundsWidth", p.boundsWidth);
  w.field("boundsHeight", p.boundsHeight);
  w.field("luminanceMean", p.luminanceMean);
  w.field("luminanceStd", p.luminanceStd);
  w.field("chromaBMean", p.chromaBMean);
  w.field("chromaRMean", p.chromaRMean);
  w.field("chromaSpread", p.chromaSpread);
  w.field("clusters", p.clusters);
  w.field("luminanceHistogram", p.luminanceHistogram);
  w.field("chromaBHistogram", p.chromaBHistogram);
  w.field("chromaRHistogram", p.chromaRHistogram);
  w.field("textureScales", p.textureScales);
  w.field("orientationHistogram", p.orientationHistogram);
  w.field("meanGradient", p.meanGradient);
  w.field("strongGradientRatio", p.strongGradientRatio);
  w.field("expectedRegion", p.expectedRegion);
  w.field("spatialSigmaX", p.spatialSigmaX);
  w.field("spatialSigmaY", p.spatialSigmaY);
  w.field("sampleSpreadX", p.sampleSpreadX);
  w.field("sampleSpreadY", p.sampleSpreadY);
}

void from_json(const nlohmann::json& j, StandardizationAppearanceProfile& p) {
  JsonObjectReader r(j);
  r.required("schemaVersion", p.schemaVersion);
  r.required("valid", p.valid);
  r.optional("invalidReason", p.invalidReason);
  r.required("sampleCount", p.sampleCount);
  r.required("sampleFraction", p.sampleFraction);
  r.required("analysisWidth", p.analysisWidth);
  r.required("analysisHeight", p.analysisHeight);
  r.required("centroidX", p.centroidX);
  r.required("centroidY", p.centroidY);
  r.required("boundsX", p.boundsX);
  r.required("boundsY", p.boundsY);
  r.required("boundsWidth", p.boundsWidth);
  r.required("boundsHeight", p.boundsHeight);
  r.required("luminanceMean", p.luminanceMean);
  r.required("luminanceStd", p.luminanceStd);
  r.required("chromaBMean", p.chromaBMean);
  r.required("chromaRMean", p.chromaRMean);
  r.required("chromaSpread", p.chromaSpread);
  r.required("clusters", p.clusters);
  // The histograms may differ in length; neither this reader nor isFiniteProfile compares them
  // with each other.
  r.required("luminanceHistogram", p.luminanceHistogram);
  r.required("chromaBHistogram", p.chromaBHistogram);
  r.required("chromaRHistogram", p.chromaRHistogram);
  r.required("textureScales", p.textureScales);
  r.required("orientationHistogram", p.orientationHistogram);
  r.required("meanGradient", p.meanGradient);
  r.required("strongGradientRatio", p.strongGradientRatio);
  // The field's default, middleCenter, does not stand in for a region the JSON lacks.
  r.required("expectedRegion", p.expectedRegion);
  r.required("spatialSigmaX", p.spatialSigmaX);
  r.required("spatialSigmaY", p.spatialSigmaY);
  r.required("sampleSpreadX", p.sampleSpreadX);
  r.required("sampleSpreadY", p.sampleSpreadY);
}

}  // namespace kelmora
