/*
 * Chooses which photos around the selected one to prefetch, in what order, and whether the work
 * may run now. A window of indices is built around the selection, clamped to the list and widened
 * toward the wanted count; priorityIDs then orders it with the selection first and, when a stride
 * is known, the photos on that stride next. The policy functions cap the list, filter single
 * candidates and pick a lane from flags the caller passes. The validator checks the same window
 * against a caller's predicate. No function here loads an image or keeps state between calls.
 */
#include "Shared/Viewer/ShootingFitPrefetchWindow.hpp"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"

namespace kelmora {

// Normalises its input: a direction of 0 counts as forward, and a step of 0 or less becomes 1. The
// stride loop in priorityIDs needs a step of at least 1 to end.
ShootingFitPrefetchStride::ShootingFitPrefetchStride(int d, int s)
    : direction(d < 0 ? -1 : 1), step(s < 2 ? 1 : s) {}

std::optional<ShootingFitPrefetchStride> ShootingFitPrefetchStride::infer(
    std::optional<std::int64_t> previousIndex, std::int64_t newIndex, int maxStep) {
  if (!previousIndex || *previousIndex == newIndex) return std::nullopt;
  const std::int64_t distance = std::llabs(newIndex - *previousIndex);
  // A longer jump isn't read as steady browsing. With maxStep 4, going from 10 to 13 gives forward
  // by 3, while 10 to 20 gives nothing. The test also keeps the distance within int for the cast
  // below.
  if (distance > maxStep) return std::nullopt;
  return ShootingFitPrefetchStride(newIndex > *previousIndex ? 1 : -1, static_cast<int>(distance));
}

namespace ShootingFitPrefetchWindow {

namespace {
struct Window {
  std::int64_t lower = 0;
  std::int64_t upper = 0;  // inclusive
};

// Expects n of at least 1 and s within 0 to n - 1; both callers see to this first.
Window window(std::int64_t s, std::int64_t n, int preferred, int radius,
              const std::optional<ShootingFitPrefetchStride>& stride) {
  const std::int64_t count = preferred < 1 ? 1 : std::min<std::int64_t>(preferred, n);
  std::int64_t behind = 0, ahead = 0;
  if (!stride) {
    // Without a stride the radius sets the first span, and count only widens it. A radius of 3
    // with a preferred count of 3 can still give seven photos.
    behind = ahead = std::max(radius, 0);
  } else {
    // Of the count - 1 neighbours, at most strideBehindRadius lie behind the movement and the rest
    // ahead. If that radius is 2, a count of 8 gives 2 behind and 5 ahead.
    const std::int64_t nearSide = std::min<std::int64_t>(count - 1, strideBehindRadius);
    const std::int64_t farSide = count - 1 - nearSide;
    if (stride->direction > 0) {
      behind = nearSide;
      ahead = farSide;
    } else {
      behind = farSide;
      ahead = nearSide;
    }
  }
  Window w{std::max<std::int64_t>(s - behind, 0), std::min<std::int64_t>(s + ahead, n - 1)};
  // Makes up for places lost at an end of the list. With n = 10, s = 0, count 5 and radius 2,
  // clamping leaves 0 to 2, and two steps of the upper end give 0 to 4.
  while (w.upper - w.lower + 1 < count) {
    const bool lowerMoved = w.lower > 0;
    if (lowerMoved) --w.lower;
    bool upperMoved = false;
    // The size is tested again because the lower step may already have reached count; otherwise
    // the window would end one too wide.
    if (w.upper - w.lower + 1 < count && w.upper < n - 1) {
      ++w.upper;
      upperMoved = true;
    }
    if (!lowerMoved && !upperMoved) break;
  }
  return w;
}
}  // namespace

std::pair<std::int64_t, std::int64_t> indexRange(std::int64_t selectedIndex, std::int64_t itemCount,
                                                 int preferredCount, int radius,
                                                 const std::optional<ShootingFitPrefetchStride>& stride) {
  // An empty range for an empty list. This also guards the clamp below, whose upper bound must not
  // be less than its lower one.
  if (itemCount <= 0) return {0, 0};
  const std::int64_t s = std::clamp<std::int64_t>(selectedIndex, 0, itemCount - 1);
  const Window w = window(s, itemCount, preferredCount, radius, stride);
  // The window includes its upper end while the returned range excludes it: 0 to 4 becomes {0, 5}.
  return {w.lower, w.upper + 1};
}

std::vector<std::string> priorityIDs(const std::vector<std::string>& orderedIDs,
                                     const std::optional<std::string>& selectedID, int preferred, int radius,
                                     const std::optional<ShootingFitPrefetchStride>& stride) {
  std::vector<std::string> out;
  if (orderedIDs.empty()) return out;
  const auto found =
      selectedID ? std::find(orderedIDs.begin(), orderedIDs.end(), *selectedID) : orderedIDs.end();
  if (found == orderedIDs.end()) {
    // With no selection, or one not in the list, the first preferred IDs are taken in list order
    // and radius and stride play no part. A preferred count of 0 or less gives an empty list here,
    // while a selection that is found is always returned.
    const auto take = std::clamp<std::int64_t>(preferred, 0, static_cast<std::int64_t>(orderedIDs.size()));
    return {orderedIDs.begin(), orderedIDs.begin() + take};
  }
  const auto n = static_cast<std::int64_t>(orderedIDs.size());
  const std::int64_t s = found - orderedIDs.begin();
  const Window w = window(s, n, preferred, radius, stride);
  std::vector<bool> taken(static_cast<std::size_t>(n), false);
  // Skips indices outside the window or already taken. The passes below may therefore overlap and
  // overshoot, and each index still appears once, at its earliest and so highest priority.
  const auto take = [&](std::int64_t i) {
    if (i < w.lower || i > w.upper || taken[static_cast<std::size_t>(i)]) return;
    taken[static_cast<std::size_t>(i)] = true;
    out.push_back(orderedIDs[static_cast<std::size_t>(i)]);
  };
  take(s);
  // The distance to the farther end, so the loops reach the whole window even when the selection
  // is off centre.
  const std::int64_t d = std::max(s - w.lower, w.upper - s);
  if (!stride) {
    // Alternates outward, the later photo first: selection 5 in window 3 to 7 gives 5, 6, 4, 7, 3.
    for (std::int64_t k = 1; k <= d; ++k) {
      take(s + k);
      take(s - k);
    }
  } else {
    const std::int64_t dir = stride->direction, t = stride->step;
    // Photos on the stride come first, then one step back, then the gaps ahead, then the rest
    // behind. Selection 5 in window 3 to 10, moving forward by 2, gives 5, 7, 9, 3, 6, 8, 10, 4.
    for (std::int64_t k = 1; t * k <= d; ++k) take(s + dir * t * k);
    take(s - dir * t);
    for (std::int64_t m = 1; m <= d; ++m) take(s + dir * m);
    for (std::int64_t m = 1; m <= d; ++m) take(s - dir * m);
  }
  return out;
}

std::vector<std::string> neighborPriorityIDs(const std::vector<std::string>& orderedIDs,
                                             const std::optional<std::string>& selectedID, int preferred,
                                             int radius,
                                             const std::optional<ShootingFitPrefetchStride>& stride) {
  auto ids = priorityIDs(orderedIDs, selectedID, preferred, radius, stride);
  if (selectedID) std::erase(ids, *selectedID);
  return ids;
}

}  // namespace ShootingFitPrefetchWindow

namespace ShootingFitPrefetchPolicy {

std::vector<std::string> priorityIDs(const std::vector<std::string>& orderedIDs,
                                     const std::optional<std::string>& selectedID,
                                     const std::set<std::string>&, int radius, int limit,
                                     const std::optional<ShootingFitPrefetchStride>& stride) {
  if (limit <= 0) return {};
  auto ids =
      ShootingFitPrefetchWindow::priorityIDs(orderedIDs, selectedID, std::max(limit, 1), radius, stride);
  // The window can be wider than the limit because of the radius. The cut drops the tail, which
  // holds the least urgent photos. The selected photo counts toward the limit.
  if (ids.size() > static_cast<std::size_t>(limit)) ids.resize(static_cast<std::size_t>(limit));
  return ids;
}

// The edit token is part of the key, so an attempt recorded for one edit doesn't block the photo
// after its token changes.
std::string attemptKey(std::string_view photoID, std::string_view editToken) {
  std::string key(photoID);
  key += '|';
  key += editToken;
  return key;
}

bool supportsFitPrefetch(std::string_view filename) {
  return ShootingWhiteBalanceSurfaces::surface(filename) != ShootingWhiteBalanceSurface::none;
}

bool isEligibleNeighborPrefetchID(const std::string& photoID, const std::optional<std::string>& selectedID,
                                  const std::set<std::string>& inflightIDs,
                                  const std::set<std::string>& attemptedKeys, std::string_view editToken,
                                  bool isCached, bool supports) {
  // Work in flight is matched by photo ID alone, so a photo being loaded under an older token is
  // held back too. Attempts below are matched by photo and token together.
  if ((selectedID && photoID == *selectedID) || inflightIDs.contains(photoID) || !supports) return false;
  return !isCached && !attemptedKeys.contains(attemptKey(photoID, editToken));
}

bool interactiveFitLaneReserved(std::string_view tier) {
  // Tier names are matched exactly; any other text leaves the lane unreserved.
  return tier == "thumbnailOnly" || tier == "loadingLargePreview" || tier == "loadingInspection";
}

bool viewerReadyForNeighborPrefetch(bool hasDisplayedPreview, bool largePreviewIsFinal,
                                    std::string_view tier) {
  if (largePreviewIsFinal) return true;
  // Two of these tiers also reserve the fit lane in interactiveFitLaneReserved. Neighbours may
  // then be prefetched, but a caller passing that flag to nextPrefetchSchedulePriority gets the
  // background lane at best.
  if (tier == "largePreviewReady" || tier == "developingNativeRaw" || tier == "loadingInspection" ||
      tier == "loadingLargePreview") {
    return true;
  }
  return hasDisplayedPreview;
}

bool allowsBackgroundPrefetch(bool developDraftActive, bool whiteBalanceDraftActive,
                              bool nativeZoomDemandActive, bool memoryPressurePaused) {
  return !developDraftActive && !whiteBalanceDraftActive && !nativeZoomDemandActive && !memoryPressurePaused;
}

int maxBackgroundPrefetchSlots(bool interactiveFitLaneBusy) {
  return interactiveFitLaneBusy ? 0 : 1;
}

std::optional<ShootingRawDevelopPriority> nextPrefetchSchedulePriority(
    bool interactiveFitLaneReserved, bool fitLaneOccupiedByOurPrefetch,
    bool backgroundLaneOccupiedByOurPrefetch) {
  // The fit lane is preferred. If it is reserved or already holds a prefetch of ours, the
  // background lane is tried, and with that taken too there is nothing to schedule.
  if (!interactiveFitLaneReserved && !fitLaneOccupiedByOurPrefetch)
    return ShootingRawDevelopPriority::backgroundFit;
  if (!backgroundLaneOccupiedByOurPrefetch) return ShootingRawDevelopPriority::background;
  return std::nullopt;
}

std::string fitLaneIdleReason(bool interactiveFitLaneReserved, bool fitLaneOccupiedByOurPrefetch,
                              bool fitLaneOccupiedByScheduler, bool hasEligibleWork,
                              bool memoryPressurePaused) {
  // The order decides which reason is reported when several apply: memory pressure hides a
  // reservation, and a reservation hides a busy lane.
  if (memoryPressurePaused) return "MEMORY_PRESSURE";
  if (interactiveFitLaneReserved) return "INTERACTIVE_RESERVED";
  if (fitLaneOccupiedByOurPrefetch || fitLaneOccupiedByScheduler) return "LANE_BUSY_OTHER_WORK";
  return hasEligibleWork ? "AVAILABLE" : "NO_ELIGIBLE_WORK";
}

std::string backgroundLaneIdleReason(bool backgroundLaneOccupiedByOurPrefetch,
                                     bool backgroundLaneOccupiedByScheduler, bool hasEligibleWork,
                                     bool memoryPressurePaused) {
  // No reservation is checked here, since that concept applies to the fit lane alone.
  if (memoryPressurePaused) return "MEMORY_PRESSURE";
  if (backgroundLaneOccupiedByOurPrefetch || backgroundLaneOccupiedByScheduler) return "LANE_BUSY_OTHER_WORK";
  return hasEligibleWork ? "AVAILABLE" : "NO_ELIGIBLE_WORK";
}

}  // namespace ShootingFitPrefetchPolicy

namespace ShootingFitPrecacheValidator {
nlohmann::json Result::dictionary() const {
  return {{"expectedIDs", expectedIDs},
          {"presentIDs", presentIDs},
          {"missingIDs", missingIDs},
          {"expectedValidFitEntries", expectedCount},
          {"actualValidFitEntries", actualCount},
          {"pass", pass}};
}

Result evaluateWindow(const std::vector<std::string>& orderedIDs,
                      const std::optional<std::string>& selectedID,
                      const std::function<bool(const std::string&)>& hasValidFit, int preferredCount) {
  Result r;
  // Uses the window without a stride and without the policy's limit, so a radius wider than
  // preferredCount raises the number expected.
  r.expectedIDs = ShootingFitPrefetchWindow::priorityIDs(
      orderedIDs, selectedID, preferredCount, ShootingFitPrefetchWindow::neighborRadius, std::nullopt);
  // The predicate is called once per expected ID and must be set, as calling an empty
  // std::function throws. Both lists keep the priority order.
  for (const auto& id : r.expectedIDs) (hasValidFit(id) ? r.presentIDs : r.missingIDs).push_back(id);
  r.expectedCount = static_cast<std::int64_t>(r.expectedIDs.size());
  r.actualCount = static_cast<std::int64_t>(r.presentIDs.size());
  // An empty expectation passes as well, with both counts at 0.
  r.pass = r.missingIDs.empty();
  return r;
}
}  // namespace ShootingFitPrecacheValidator

}  // namespace kelmora
