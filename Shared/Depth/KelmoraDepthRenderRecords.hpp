#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelmora {

// Which refocus pipeline a render uses. The workspace always asks for `depthPlusMattes`; the others
// are reached only through the renderer's interface.
enum class KelmoraDepthRenderMode { depthOnly, depthAware, depthAwareMetal, depthPlusMattes };

// Why the workspace asked for a render.
enum class KelmoraDepthRenderReason {
  initialLoad,
  focusChange,
  apertureChange,
  modeChange,
  blurStrengthChange
};

// What a render shows instead of the refocused photo, for tuning. The workspace renders `none`.
enum class KelmoraDepthDebugOverlay {
  none,
  original,
  disparity,
  coc,
  nearCoc,
  farCoc,
  focusBand,
  alignment,
  depthEdge,
  portrait,
  hair,
  skin,
  glasses,
  subject,
  boundary,
  finalEdge,
  blurAmount
};

// Raw texts are the case names; parsing is exact (letter case counts) and an unknown text gives none.
std::string_view rawText(KelmoraDepthRenderMode mode);
std::string_view rawText(KelmoraDepthRenderReason reason);
std::string_view rawText(KelmoraDepthDebugOverlay overlay);
std::optional<KelmoraDepthRenderMode> parseDepthRenderMode(std::string_view text);
std::optional<KelmoraDepthRenderReason> parseDepthRenderReason(std::string_view text);
std::optional<KelmoraDepthDebugOverlay> parseDepthDebugOverlay(std::string_view text);

// Wall-clock milliseconds (truncated) of the steps of one preparation or render; 0 for a step that
// did not run.
struct KelmoraDepthPerf {
  KelmoraDepthRenderReason reason = KelmoraDepthRenderReason::initialLoad;
  std::int64_t loadDepthMs = 0;
  std::int64_t loadMattesMs = 0;
  std::int64_t orientMapsMs = 0;
  std::int64_t edgeBuildMs = 0;
  std::int64_t depthEdgeMs = 0;
  std::int64_t subjectConfidenceMs = 0;
  std::int64_t subjectBoundaryMs = 0;
  std::int64_t hairBoundaryMs = 0;
  std::int64_t hairRefinementMs = 0;
  std::int64_t finalEdgeMs = 0;
  std::int64_t mapMaterializationMs = 0;
  std::int64_t blurPyramidMs = 0;
  std::int64_t maskBuildMs = 0;
  std::int64_t farMaskMs = 0;
  std::int64_t backgroundPlateMs = 0;
  std::int64_t blurSelectionMs = 0;
  std::int64_t matteCompositeMs = 0;
  std::int64_t composeMs = 0;
  std::int64_t cgImageCreateMs = 0;
  std::int64_t ciRenderMs = 0;
  std::int64_t nsImageCreateMs = 0;
  std::int64_t stateDispatchMs = 0;
  std::int64_t publishMs = 0;
  bool operator==(const KelmoraDepthPerf&) const = default;
};

// Timing of one render of a GPU compute renderer. None runs on this system, so no result carries one;
// the record stays for the interface the renderers share.
struct KelmoraDepthMetalTiming {
  std::int64_t encodeMs = 0;
  std::int64_t gpuMs = 0;  // 0 unless the GPU's end time is after its start time
  std::int64_t readbackMs = 0;
  int outputWidth = 0;
  int outputHeight = 0;
  int sampleCount = 0;
  double submittedAt = 0;  // seconds since the epoch
  double gpuCompletedAt = 0;
  bool statsCacheHit = false;
  std::int64_t percentileMs = 0;
  std::int64_t focusToleranceMs = 0;
  std::int64_t hashMs = 0;
  bool verificationEnabled = false;
  std::int64_t totalCpuPrepMs = 0;

  // Whole milliseconds from `start` to `end` (seconds), 0 when the end is not after the start.
  static std::int64_t gpuMilliseconds(double start, double end);
  bool operator==(const KelmoraDepthMetalTiming&) const = default;
};

}  // namespace kelmora
