#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"
#include "Shared/Depth/KelmoraDepthRenderRecords.hpp"
#include "Shared/Depth/KelmoraDisparityMap.hpp"

namespace kelmora {

// Where the subject is and where the hard edges lie, so the matte composition keeps the blur off the
// subject: four maps packed into one RGBA float image at the working size, R = subject confidence,
// G = subject boundary, B = depth edge, A = final edge, all 0…1.
struct KelmoraDepthProtection {
  FloatImage packed;
  std::vector<std::string> logs;  // the six report lines
  KelmoraDepthPerf perf;          // the seven stage timings
};

// Builds the protection map of one photo. Stateless apart from the alignment key, which it keeps so
// that the full alignment line is reported only when the sizes or the orientation change. The key is
// behind a lock because the render thread reports alignment too.
class KelmoraDepthProtectionMap {
 public:
  // `disparity`: one channel, display orientation, `width` × `height` (the working size). `recycled`,
  // when it is a four-channel image of that size, becomes the map (every sample is written), so a
  // caller can hand back the memory of a map it no longer needs.
  std::optional<KelmoraDepthProtection> build(int width, int height, const FloatImage& disparity,
                                              const KelmoraDisparityMap& map, const KelmoraMatteSet& mattes,
                                              ComputePool& pool = ComputePool::shared(),
                                              FloatImage recycled = {});

  // The full alignment line, or none when nothing changed since the last one.
  std::optional<std::string> noteAlignment(int previewWidth, int previewHeight,
                                           const KelmoraDisparityMap& map, const KelmoraMatteSet& mattes);

 private:
  std::mutex lock_;
  std::optional<std::string> alignKey_;
};

}  // namespace kelmora
