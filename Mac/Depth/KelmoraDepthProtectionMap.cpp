#include "Mac/Depth/KelmoraDepthProtectionMap.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "Mac/Depth/KelmoraDepthPlanes.hpp"
#include "Platform/ImageProcessing/Morphology.hpp"

namespace kelmora {

namespace {

using Clock = KelmoraDepthPlanes::Clock;
using KelmoraDepthPlanes::since;

// Weights of the mattes in the subject confidence: skin and glasses mark the subject less surely
// than the portrait and hair mattes.
constexpr float kSkinWeight = 0.35f;
constexpr float kGlassesWeight = 0.2f;
constexpr float kBoundarySoftness = 0.35f;
// A depth difference of 0.12 span is no edge, 0.2 span a full one.
constexpr float kEdgeThreshold = 0.12f;

// The matte on the map's pixels; the empty image (black) when it is missing or cannot be sampled.
FloatImage matteImage(const std::optional<KelmoraMatteMap>& matte, int width, int height, ComputePool& pool) {
  if (!matte) return {};
  return KelmoraDepthPlanes::oriented(matte->values, matte->width, matte->height, matte->orientation, width,
                                      height, pool);
}

std::string dim(const std::optional<KelmoraMatteMap>& matte) {
  if (!matte) return "none";
  return std::to_string(matte->width) + "x" + std::to_string(matte->height);
}

// The step, in working pixels, between neighbouring samples of the map as it is displayed.
std::pair<int, int> mapStep(int width, int height, const KelmoraDisparityMap& map) {
  const bool turned = map.orientation >= 5 && map.orientation <= 8;
  const int displayMapWidth = turned ? map.height : map.width;
  const int displayMapHeight = turned ? map.width : map.height;
  const int stepX =
      std::max(1, static_cast<int>(std::lround(static_cast<double>(width) / std::max(displayMapWidth, 1))));
  const int stepY =
      std::max(1, static_cast<int>(std::lround(static_cast<double>(height) / std::max(displayMapHeight, 1))));
  return {stepX, stepY};
}

// Channel R: the strongest of the mattes, skin and glasses weighed down.
void writeSubjectConfidence(const FloatImage& portrait, const FloatImage& hair, const FloatImage& skin,
                            const FloatImage& glasses, std::size_t count, float* packed) {
  auto sample = [](const FloatImage& plane, std::size_t i) {
    return plane.empty() ? 0.0f : plane.samples()[i];
  };
  for (std::size_t i = 0; i < count; ++i) {
    const float p = sample(portrait, i), h = sample(hair, i), s = sample(skin, i), g = sample(glasses, i);
    const float v = std::max(std::max(p, h), std::max(s * kSkinWeight, g * kGlassesWeight));
    packed[i * 4] = std::clamp(v, 0.0f, 1.0f);
  }
}

// The depth steps between neighbouring map samples, scaled to 0…1 by the span and dilated by one pixel.
std::optional<FloatImage> depthEdge(const FloatImage& disparity, int stepX, int stepY, float span,
                                    ComputePool& pool) {
  FloatImage edge = KelmoraDepthPlanes::neighbourDifference(disparity, stepX, stepY, pool);
  {
    const float k = 1.0f / (span * 0.08f);
    for (float& v : edge.samples()) v = std::clamp(v * k - 1.5f, 0.0f, 1.0f);
  }
  return Morphology::maximum(edge, 1, pool);
}

// Channel A: the strongest of the depth edge and the two boundaries.
void writeFinalEdge(const FloatImage& edge, const FloatImage& subjectBoundary, const FloatImage& hairBoundary,
                    std::size_t count, float* packed) {
  const auto e = edge.samples();
  const auto sb = subjectBoundary.samples();
  for (std::size_t i = 0; i < count; ++i) {
    const float hb = hairBoundary.empty() ? 0.0f : hairBoundary.samples()[i];
    packed[i * 4 + 3] = std::clamp(std::max(std::max(e[i], sb[i]), hb), 0.0f, 1.0f);
  }
}

// Channels G and B: the subject boundary and the depth edge as they are.
void writeBoundaryAndEdge(const FloatImage& edge, const FloatImage& subjectBoundary, std::size_t count,
                          float* packed) {
  const auto e = edge.samples();
  const auto sb = subjectBoundary.samples();
  for (std::size_t i = 0; i < count; ++i) {
    packed[i * 4 + 1] = sb[i];
    packed[i * 4 + 2] = e[i];
  }
}

void appendCoverageLines(KelmoraDepthProtection& result, float span, const FloatImage& edge,
                         const FloatImage& subjectBoundary, const std::string& hairRefinementMean) {
  result.logs.push_back("MAC DEPTH EDGE MAP disparityRange=" + KelmoraDepthPlanes::fixed(span) +
                        " threshold=" + KelmoraDepthPlanes::fixed(kEdgeThreshold) +
                        " edgeCoverage=" + KelmoraDepthPlanes::coverage(edge));
  result.logs.push_back("MAC DEPTH SUBJECT MAP portrait=gpu hair=gpu skin=gpu glasses=gpu coverage=" +
                        KelmoraDepthPlanes::coverage(result.packed, 0));
  result.logs.push_back("MAC DEPTH SUBJECT BOUNDARY coverage=" +
                        KelmoraDepthPlanes::coverage(subjectBoundary));
  result.logs.push_back("MAC DEPTH HAIR REFINEMENT coverage=" + hairRefinementMean);
  result.logs.push_back("MAC DEPTH EDGE FINAL coverage=" + KelmoraDepthPlanes::coverage(result.packed, 3));
}

}  // namespace

std::optional<KelmoraDepthProtection> KelmoraDepthProtectionMap::build(
    int width, int height, const FloatImage& disparity, const KelmoraDisparityMap& map,
    const KelmoraMatteSet& mattes, ComputePool& pool, FloatImage recycled) {
  if (width < 2 || height < 2 || disparity.width() != width || disparity.height() != height ||
      disparity.channels() != 1)
    return std::nullopt;
  KelmoraDepthProtection result;
  KelmoraDepthPerf& perf = result.perf;
  const auto [stepX, stepY] = mapStep(width, height, map);
  const std::size_t count = static_cast<std::size_t>(width) * height;

  // The map is filled in place, channel by channel; a matte that is missing counts as black without
  // a plane of zeros being made for it (fresh memory costs more here than the arithmetic).
  if (recycled.width() == width && recycled.height() == height && recycled.channels() == 4)
    result.packed = std::move(recycled);
  else
    result.packed = FloatImage(width, height, 4);
  float* packed = result.packed.samples().data();

  auto start = Clock::now();
  const FloatImage portrait = matteImage(mattes.portrait, width, height, pool);
  const FloatImage hair = matteImage(mattes.hair, width, height, pool);
  const FloatImage skin = matteImage(mattes.skin, width, height, pool);
  const FloatImage glasses = matteImage(mattes.glasses, width, height, pool);
  writeSubjectConfidence(portrait, hair, skin, glasses, count, packed);
  perf.subjectConfidenceMs = since(start);

  start = Clock::now();
  const float span = map.span > 0.02f ? map.span : 0.02f;
  auto dilated = depthEdge(disparity, stepX, stepY, span, pool);
  if (!dilated) return std::nullopt;
  FloatImage edge = std::move(*dilated);
  perf.depthEdgeMs = since(start);

  start = Clock::now();
  // The boundary reads the first channel of the map: the confidence just written.
  const FloatImage subjectBoundary = KelmoraDepthPlanes::boundary(result.packed, kBoundarySoftness, pool);
  perf.subjectBoundaryMs = since(start);
  start = Clock::now();
  // A missing hair matte has no boundary: zero everywhere, and so is its dilation.
  const FloatImage hairBoundary =
      hair.empty() ? FloatImage() : KelmoraDepthPlanes::boundary(hair, kBoundarySoftness, pool);
  perf.hairBoundaryMs = since(start);
  start = Clock::now();
  // Measured for the report only; it takes no part in the map.
  std::string hairRefinementMean = "0.000";
  if (!hairBoundary.empty()) {
    auto hairRefinement = Morphology::maximum(hairBoundary, 4, pool);
    hairRefinementMean = hairRefinement ? KelmoraDepthPlanes::mean(*hairRefinement) : std::string("nil");
  }
  perf.hairRefinementMs = since(start);

  start = Clock::now();
  writeFinalEdge(edge, subjectBoundary, hairBoundary, count, packed);
  perf.finalEdgeMs = since(start);

  start = Clock::now();
  writeBoundaryAndEdge(edge, subjectBoundary, count, packed);
  perf.mapMaterializationMs = since(start);

  appendCoverageLines(result, span, edge, subjectBoundary, hairRefinementMean);
  auto alignment = noteAlignment(width, height, map, mattes);
  result.logs.push_back(alignment ? *alignment
                                  : "MAC DEPTH MATTE ALIGN preview=" + std::to_string(width) + "x" +
                                        std::to_string(height));
  return result;
}

std::optional<std::string> KelmoraDepthProtectionMap::noteAlignment(int previewWidth, int previewHeight,
                                                                    const KelmoraDisparityMap& map,
                                                                    const KelmoraMatteSet& mattes) {
  const std::string key = std::to_string(previewWidth) + "x" + std::to_string(previewHeight) + "-" +
                          std::to_string(map.width) + "x" + std::to_string(map.height) + "-" +
                          std::to_string(map.orientation);
  {
    std::lock_guard guard(lock_);
    if (alignKey_ == key) return std::nullopt;
    alignKey_ = key;
  }
  return "MAC DEPTH MATTE ALIGN preview=" + std::to_string(previewWidth) + "x" +
         std::to_string(previewHeight) + " disparity=" + std::to_string(map.width) + "x" +
         std::to_string(map.height) + " portrait=" + dim(mattes.portrait) + " hair=" + dim(mattes.hair) +
         " skin=" + dim(mattes.skin) + " glasses=" + dim(mattes.glasses) +
         " orientation=" + std::to_string(map.orientation);
}

}  // namespace kelmora
