/*
 * Declares the decisions for making fit bitmaps ahead of time around the selected photo, and a
 * check of the outcome. A stride inferred from the last two selections is an optional input to the
 * window and priority functions, which turn the ordered IDs and the selection into an index range
 * or a list of IDs. The policy functions then take plain flags, sets and strings, so the caller
 * gathers the state of lanes, drafts and memory pressure before asking. The validator takes the
 * same ordered IDs and selection and reports which photos of the window have a valid fit.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Shared/Develop/ShootingRawDevelopPriority.hpp"

namespace kelmora {

// The browsing direction (-1 back, +1 forward in filmstrip order) and step, from the last two
// selections.
struct ShootingFitPrefetchStride {
  // The limit is inclusive: with 4, going from index 10 to 14 is still a stride, while going to 15
  // is not. infer has no default for its own limit, so a caller has to pass this value or another.
  static constexpr int maxStep = 4;
  // The sign and the distance are kept apart: moving from index 10 to 8 is direction -1 with step
  // 2. The defaults describe plain forward browsing, one photo at a time.
  int direction = 1;
  int step = 1;

  // Has to be requested, because the two-argument constructor suppresses the implicit one; without
  // it the type could not be made with its defaults.
  ShootingFitPrefetchStride() = default;
  ShootingFitPrefetchStride(int direction, int step);
  // Nothing without a previous index, for equal indices or for a distance beyond `maxStep`.
  static std::optional<ShootingFitPrefetchStride> infer(std::optional<std::int64_t> previousIndex,
                                                        std::int64_t newIndex, int maxStep);

  friend bool operator==(const ShootingFitPrefetchStride&, const ShootingFitPrefetchStride&) = default;
};

// Which photos around the selection get fit bitmaps ahead of time, and in which order. Pure.
namespace ShootingFitPrefetchWindow {
// Equals the selected photo plus neighborRadius on both sides: 7 + 1 + 7 = 15. Change the two
// together to keep that relation.
inline constexpr int preferredCount = 15;
inline constexpr int neighborRadius = 7;
// The functions below take the count and the radius as arguments but have no parameter for this
// one, so a caller cannot vary it per call.
inline constexpr int strideBehindRadius = 3;

// The window as a half-open index range [first, second).
std::pair<std::int64_t, std::int64_t> indexRange(std::int64_t selectedIndex, std::int64_t itemCount,
                                                 int preferredCount, int neighborRadius,
                                                 const std::optional<ShootingFitPrefetchStride>& stride);
std::vector<std::string> priorityIDs(const std::vector<std::string>& orderedIDs,
                                     const std::optional<std::string>& selectedID, int preferredCount,
                                     int neighborRadius,
                                     const std::optional<ShootingFitPrefetchStride>& stride);
std::vector<std::string> neighborPriorityIDs(const std::vector<std::string>& orderedIDs,
                                             const std::optional<std::string>& selectedID, int preferredCount,
                                             int neighborRadius,
                                             const std::optional<ShootingFitPrefetchStride>& stride);
}  // namespace ShootingFitPrefetchWindow

namespace ShootingFitPrefetchPolicy {
// Holds the same number as ShootingFitPrefetchWindow::preferredCount but is a separate constant,
// as is neighborRadius below; changing one does not move the other.
inline constexpr int targetCount = 15;
// Spread over targetCount photos this is 805,306,368 / 15, about 53.7 million bytes each, or some
// 13.4 million pixels at 4 bytes per pixel.
inline constexpr std::int64_t byteBudget = 805'306'368;  // 768 MiB
inline constexpr int maxConcurrent = 1;
inline constexpr int neighborRadius = 7;
inline constexpr double memoryPressureResumeMinSeconds = 2.5;
inline constexpr double developThumbDebounceSeconds = 0.25;

// visibleIDs is a set sorted by ID, so it can tell which photos are visible but not where they
// stand; filmstrip order comes from orderedIDs alone.
std::vector<std::string> priorityIDs(const std::vector<std::string>& orderedIDs,
                                     const std::optional<std::string>& selectedID,
                                     const std::set<std::string>& visibleIDs, int neighborRadius, int limit,
                                     const std::optional<ShootingFitPrefetchStride>& stride);
// The key takes in the edit token as well as the photo ID, so the attempts of one photo can be
// told apart by its edits.
std::string attemptKey(std::string_view photoID, std::string_view editToken);
bool supportsFitPrefetch(std::string_view filename);
// inflightIDs holds photo IDs, whereas attemptedKeys holds keys, which is why the edit token is
// needed here. No filename is passed, so the caller works out supportsFitPrefetch, named like the
// function above, and isCached beforehand.
bool isEligibleNeighborPrefetchID(const std::string& photoID, const std::optional<std::string>& selectedID,
                                  const std::set<std::string>& inflightIDs,
                                  const std::set<std::string>& attemptedKeys, std::string_view editToken,
                                  bool isCached, bool supportsFitPrefetch);
bool interactiveFitLaneReserved(std::string_view viewerPreviewTierRaw);
bool viewerReadyForNeighborPrefetch(bool hasDisplayedPreview, bool largePreviewIsFinal,
                                    std::string_view viewerPreviewTierRaw);
bool allowsBackgroundPrefetch(bool developDraftActive, bool whiteBalanceDraftActive,
                              bool nativeZoomDemandActive, bool memoryPressurePaused);
int maxBackgroundPrefetchSlots(bool interactiveFitLaneBusy);
// An empty result is the answer for scheduling nothing, so check it before use.
std::optional<ShootingRawDevelopPriority> nextPrefetchSchedulePriority(
    bool interactiveFitLaneReserved, bool fitLaneOccupiedByOurPrefetch,
    bool backgroundLaneOccupiedByOurPrefetch);
std::string fitLaneIdleReason(bool interactiveFitLaneReserved, bool fitLaneOccupiedByOurPrefetch,
                              bool fitLaneOccupiedByScheduler, bool hasEligibleWork,
                              bool memoryPressurePaused);
// Has no reservation flag, unlike the fit lane's counterpart: the interactive reservation concerns
// the fit lane only.
std::string backgroundLaneIdleReason(bool backgroundLaneOccupiedByOurPrefetch,
                                     bool backgroundLaneOccupiedByScheduler, bool hasEligibleWork,
                                     bool memoryPressurePaused);
}  // namespace ShootingFitPrefetchPolicy

// Which photos of the fit window already have a valid fit bitmap (a diagnostic check).
namespace ShootingFitPrecacheValidator {
struct Result {
  std::vector<std::string> expectedIDs;
  std::vector<std::string> presentIDs;
  std::vector<std::string> missingIDs;
  // The counts are stored beside the lists, not computed from them, so code that fills a Result
  // has to keep both in step.
  std::int64_t expectedCount = 0;
  std::int64_t actualCount = 0;
  // A default Result expects nothing and misses nothing, and so starts as passed.
  bool pass = true;
  // For diagnostic output: "expectedIDs", "presentIDs", "missingIDs" (string arrays),
  // "expectedValidFitEntries", "actualValidFitEntries" (the counts) and "pass".
  nlohmann::json dictionary() const;
  friend bool operator==(const Result&, const Result&) = default;
};
// hasValidFit has to hold a callable, since calling an empty std::function throws
// std::bad_function_call.
Result evaluateWindow(const std::vector<std::string>& orderedIDs,
                      const std::optional<std::string>& selectedID,
                      const std::function<bool(const std::string&)>& hasValidFit, int preferredCount);
}  // namespace ShootingFitPrecacheValidator

}  // namespace kelmora
