#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Mac/Depth/KelmoraDepthRenderResult.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Depth/KelmoraDepthEdit.hpp"
#include "Shared/Depth/KelmoraDepthRenderRecords.hpp"
#include "Shared/Depth/KelmoraDisparityMap.hpp"

namespace kelmora {

// What a depth file read gives: whether the file declared depth or disparity data, and the map and
// mattes when they could be read.
struct KelmoraDepthFileRead {
  bool disparityPresent = false;
  bool depthPresent = false;
  std::optional<KelmoraDisparityMap> map;
  KelmoraMatteSet mattes;
  std::int64_t loadDepthMs = 0;
  std::int64_t loadMattesMs = 0;
};

// One refocus render of the selected photo, with copies of everything the renderer reads, so the
// render queue touches nothing of the workspace.
struct DepthRenderRequest {
  using Clock = std::chrono::steady_clock;
  KelmoraDepthRenderReason reason = KelmoraDepthRenderReason::initialLoad;
  std::int64_t generation = 0;
  std::string id;
  ImageBitmapRef preview;
  KelmoraDisparityMap map;
  KelmoraMatteSet mattes;
  std::optional<KelmoraDepthEdit> edit;
  KelmoraDepthRenderMode mode = KelmoraDepthRenderMode::depthPlusMattes;
  KelmoraDepthDebugOverlay overlay = KelmoraDepthDebugOverlay::none;
  std::int64_t loadDepthMs = 0;
  std::int64_t loadMattesMs = 0;
  Clock::time_point event;
  Clock::time_point accepted;
  std::optional<std::string> stressFocus;
};

// A finished render: a bitmap to publish (nothing when the render failed) with its lines and timings.
using DepthRenderResult = KelmoraDepthRenderResult;

}  // namespace kelmora
