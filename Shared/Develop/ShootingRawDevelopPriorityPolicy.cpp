/*
 * Classifies develop priorities into labels, lanes and the interactive or speculative group, and
 * orders waiting candidates. `pickNext` scans a list once and leaves each comparison to
 * `shouldRunBefore`, so the ordering rule lives in one place. Nothing here holds state.
 */
#include "Shared/Develop/ShootingRawDevelopPriorityPolicy.hpp"

namespace kelmora {

// Lists the values instead of casting, so a number between two levels, such as 12, gives nothing
// and not an unnamed priority.
std::optional<ShootingRawDevelopPriority> shootingRawDevelopPriorityFromRaw(int raw) {
  switch (raw) {
    case 10:
      return ShootingRawDevelopPriority::background;
    case 15:
      return ShootingRawDevelopPriority::backgroundFit;
    case 20:
      return ShootingRawDevelopPriority::speculativeNative;
    case 30:
      return ShootingRawDevelopPriority::interactiveFit;
    case 40:
      return ShootingRawDevelopPriority::interactiveNative;
    default:
      return std::nullopt;
  }
}

std::string_view debugLabel(ShootingRawDevelopPriority priority) {
  switch (priority) {
    case ShootingRawDevelopPriority::background:
      return "Background";
    case ShootingRawDevelopPriority::backgroundFit:
      return "PrefetchFit";
    case ShootingRawDevelopPriority::speculativeNative:
      return "Auto";
    case ShootingRawDevelopPriority::interactiveFit:
      return "Fit";
    case ShootingRawDevelopPriority::interactiveNative:
      return "Zoom";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "Background";
}

std::string_view debugLabel(ShootingRawDevelopSchedulerLane lane) {
  return lane == ShootingRawDevelopSchedulerLane::fit ? "fit" : "nativeBg";
}

ShootingRawDevelopSchedulerLane laneFor(ShootingRawDevelopPriority priority) {
  return priority == ShootingRawDevelopPriority::backgroundFit ||
                 priority == ShootingRawDevelopPriority::interactiveFit
             ? ShootingRawDevelopSchedulerLane::fit
             : ShootingRawDevelopSchedulerLane::nativeOrBackground;
}

bool isInteractiveDevelopPriority(ShootingRawDevelopPriority priority) {
  return priority == ShootingRawDevelopPriority::interactiveFit ||
         priority == ShootingRawDevelopPriority::interactiveNative;
}

// Together with the interactive test this covers the five priorities without overlap; a new
// priority has to be added to one of the two by hand, or both return false.
bool isSpeculativeDevelopPriority(ShootingRawDevelopPriority priority) {
  return priority == ShootingRawDevelopPriority::background ||
         priority == ShootingRawDevelopPriority::backgroundFit ||
         priority == ShootingRawDevelopPriority::speculativeNative;
}

namespace ShootingRawDevelopPriorityPolicy {
namespace {

bool urgent(const Candidate& c) {
  return c.priority == ShootingRawDevelopPriority::interactiveFit && !c.hasUsablePreview;
}

}  // namespace

bool shouldRunBefore(const Candidate& a, const Candidate& b) {
  // Decides only when urgency differs: an interactive fit (30) without a preview goes ahead of an
  // interactive native (40). Two urgent candidates have equal priority and fall through to the
  // enqueue order.
  if (urgent(a) != urgent(b)) return urgent(a);
  if (a.priority != b.priority) return static_cast<int>(a.priority) > static_cast<int>(b.priority);
  // Strict, so candidates that tie on everything do not run before each other.
  return a.enqueueOrder > b.enqueueOrder;
}

std::optional<Candidate> pickNext(std::span<const Candidate> candidates) {
  if (candidates.empty()) return std::nullopt;
  Candidate best = candidates.front();
  for (const Candidate& c : candidates.subspan(1)) {
    // Replaces the best only on a strict win, so the earlier list entry survives a tie.
    if (shouldRunBefore(c, best)) best = c;
  }
  return best;
}

}  // namespace ShootingRawDevelopPriorityPolicy

}  // namespace kelmora
