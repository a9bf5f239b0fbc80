#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Crop/StandardizationLassoTrail.hpp"

namespace kelmora {

// Closed by whoever holds it to stop a running search; the search reads it once per settled pixel, so
// closing it from another thread costs at most one more pixel.
struct StandardizationLassoSearchGate {
  std::atomic<bool> cancelled{false};
};

// The lasso's live segment: the cheapest path between two points over a per-pixel edge-cost image,
// Dijkstra on the 8-connected grid of a bounded region, optionally pulled toward the pointer's trail,
// thinned to at most 600 points. Points are unit coordinates of the analysis (0 the first column or
// row, 1 the last). Pure functions; any thread. Bounded: at most 160,000 pixels, a heap of at most
// 8 entries per pixel, 32-bit costs.
namespace StandardizationMagneticLasso {

inline constexpr std::int64_t maximumRegionPixels = 160'000;
inline constexpr std::size_t maximumSegmentPoints = 600;
inline constexpr int guidanceReach = 72;

// The cost image of one photo. The search reads only the sizes, `boundary` (edge strength 0...1) and
// the gradient components; the other planes travel with it.
struct Analysis {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<float> luma;
  std::vector<float> chromaB;
  std::vector<float> chromaR;
  std::vector<float> gradient;
  std::vector<float> boundary;
  std::vector<std::int16_t> gradX;
  std::vector<std::int16_t> gradY;
};

struct ROI {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const ROI&) const = default;
};

// Per ROI pixel: the distance to the nearest trail segment (255 beyond reach) and its direction × 100.
struct GuidanceField {
  std::vector<std::uint8_t> distance;
  std::vector<std::int8_t> directionX;
  std::vector<std::int8_t> directionY;
};

// A binary min-heap of (cost, pixel) in two parallel arrays.
class CostHeap {
 public:
  void push(std::int32_t cost, std::int32_t index);
  std::optional<std::pair<std::int32_t, std::int32_t>> pop();
  std::size_t size() const { return costs_.size(); }

 private:
  std::vector<std::int32_t> costs_;
  std::vector<std::int32_t> indices_;
};

struct Search {
  std::vector<std::int32_t> parents;  // per ROI pixel: its predecessor, -1 the seed, -2 never reached
  std::int64_t visited = 0;
  std::int64_t heapPeak = 0;
  bool cancelled = false;
  bool failed = false;
};

struct SearchOutcome {
  std::optional<std::vector<PhotoCropPoint>> points;  // none when cancelled or failed
  bool cancelled = false;
  bool failed = false;
  std::int64_t roiWidth = 0;
  std::int64_t roiHeight = 0;
  std::int64_t roiPixels = 0;
  std::int64_t visited = 0;
  std::int64_t heapPeak = 0;
  std::int64_t rawPoints = 0;
  std::int64_t simplifiedPoints = 0;
  double durationMs = 0;
  std::int64_t estimatedBytes = 0;
};

struct Pixel {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const Pixel&) const = default;
};

// The segment from `from` to `to` (both clamped into the photo) along the analysis' edges, pulled toward
// the guidance's trail when it holds two points or more. `magnet` is a percentage of how strongly edges
// attract. Never throws: an outcome with `failed` or `cancelled` carries no points.
SearchOutcome livePath(const Analysis& analysis, PhotoCropPoint from, PhotoCropPoint to, double magnet,
                       const StandardizationLassoSearchGate* gate,
                       const std::optional<StandardizationLassoGuidance>& guidance);

// The region searched: the two pixels (and, guided, the trail) widened by a margin that shrinks until the
// region holds at most 160,000 pixels; none when even a margin of 16 is too large or a side is below 2.
std::optional<ROI> region(PhotoCropPoint from, PhotoCropPoint to, const std::vector<PhotoCropPoint>& trail,
                          std::int64_t width, std::int64_t height, bool guided);
// None for fewer than two trail points or an empty region.
std::optional<GuidanceField> guidanceField(const ROI& roi, const std::vector<PhotoCropPoint>& trail,
                                           std::int64_t width, std::int64_t height);
// Dijkstra from the seed (ROI coordinates) until the stop index (x + ROI width × y) is settled.
Search search(const Analysis& analysis, const ROI& roi, std::int64_t seedX, std::int64_t seedY, double magnet,
              std::int64_t stop, const StandardizationLassoSearchGate* gate, const GuidanceField* field);

Pixel pixel(PhotoCropPoint point, std::int64_t width, std::int64_t height);
// Douglas–Peucker with `fraction` of the longer image side as tolerance; both ends always kept.
std::vector<PhotoCropPoint> simplify(const std::vector<PhotoCropPoint>& points, PhotoCropPixelSize imageSize,
                                     double fraction);
// Simplified at growing tolerances until at most 600 points remain, else resampled to exactly 600.
std::vector<PhotoCropPoint> compactSegment(const std::vector<PhotoCropPoint>& points,
                                           PhotoCropPixelSize imageSize);

}  // namespace StandardizationMagneticLasso

}  // namespace kelmora
