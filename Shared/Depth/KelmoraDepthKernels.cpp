#include "Shared/Depth/KelmoraDepthKernels.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace {

float clamp(float v, float lo, float hi) {
  return std::min(std::max(v, lo), hi);
}

DepthPixel mix(const DepthPixel& a, const DepthPixel& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The larger of the near-side and far-side blur at a disparity, each limited to 0…1.
float blurAmount(float value, float focus, double gain) {
  const float closer = std::max(value - focus, 0.0f);
  const float farther = std::max(focus - value, 0.0f);
  const float foreground = clamp(static_cast<float>(closer * gain), 0, 1);
  const float background = clamp(static_cast<float>(farther * gain), 0, 1);
  return std::max(foreground, background);
}

}  // namespace

DepthPixel KelmoraDepthKernels::farMask(const DepthPixel& depth, const DepthPixel& subject, float focus,
                                        double gain) {
  const float value = depth.r;
  if (std::isnan(value)) return {0, 0, 0, 1};
  const float amount = blurAmount(value, focus, gain);
  const float inFocus = 1 - amount;
  const float exclusion = clamp((subject.r + subject.a * subjectEdgeWeight) * inFocus, 0, 1);
  const float mask = clamp(amount * (1 - exclusion), 0, 1);
  return {mask, mask, mask, 1};
}

DepthPixel KelmoraDepthKernels::unpremult(const DepthPixel& color, const DepthPixel& mask) {
  const float m = mask.r;
  if (!(m >= 0.08f)) return {0, 0, 0, 0};
  return {clamp(color.r / m, 0, 1), clamp(color.g / m, 0, 1), clamp(color.b / m, 0, 1), 1};
}

DepthPixel KelmoraDepthKernels::refocusMatte(const DepthPixel& sharp, const DepthPixel& soft,
                                             const DepthPixel& softer, const DepthPixel& softest,
                                             const DepthPixel& depth, const DepthPixel& subject,
                                             const DepthPixel& farClean, float focus, double gain) {
  const float value = depth.r;
  if (std::isnan(value)) return sharp;
  const float amount = blurAmount(value, focus, gain);
  const float band = amount * 3;
  DepthPixel depthMix = mix(sharp, soft, clamp(band, 0, 1));
  depthMix = mix(depthMix, softer, clamp(band - 1, 0, 1));
  depthMix = mix(depthMix, softest, clamp(band - 2, 0, 1));
  const float inFocus = 1 - amount;
  const float useClean = clamp((amount - cleanPlateStart) / cleanPlateWidth, 0, 1);
  const DepthPixel plate = mix(depthMix, farClean, farClean.a);
  const DepthPixel depthBody = mix(depthMix, plate, useClean);
  const float coverage = subject.r;
  const float over = clamp(coverage * inFocus, 0, 1);
  const DepthPixel matted = mix(plate, sharp, over);
  const float hasMatte = clamp((coverage - 0.02f) / 0.16f, 0, 1);
  const DepthPixel withMatte = mix(depthBody, matted, hasMatte);
  const DepthPixel edgeTarget = mix(plate, sharp, inFocus);
  return mix(withMatte, edgeTarget, clamp(subject.a * subjectEdgeWeight, 0, 1));
}

DepthPixel KelmoraDepthKernels::packMaps(const DepthPixel& confidence, const DepthPixel& boundary,
                                         const DepthPixel& depthEdge, const DepthPixel& finalEdge) {
  return {confidence.r, boundary.r, depthEdge.r, finalEdge.r};
}

}  // namespace kelmora
