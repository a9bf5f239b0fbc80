#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "Shared/Develop/ShootingRawDevelopPriority.hpp"

namespace kelmora {

// Where a RAW render ran. Lanes label the work (traces, the running table); they never run in
// parallel.
enum class ShootingRawDevelopSchedulerLane { fit, nativeOrBackground };

std::optional<ShootingRawDevelopPriority> shootingRawDevelopPriorityFromRaw(int raw);
// "Background", "PrefetchFit", "Auto", "Fit", "Zoom".
std::string_view debugLabel(ShootingRawDevelopPriority priority);
// "fit", "nativeBg".
std::string_view debugLabel(ShootingRawDevelopSchedulerLane lane);
ShootingRawDevelopSchedulerLane laneFor(ShootingRawDevelopPriority priority);
// interactiveFit and interactiveNative.
bool isInteractiveDevelopPriority(ShootingRawDevelopPriority priority);
// background, backgroundFit and speculativeNative: the work an interactive request clears away.
bool isSpeculativeDevelopPriority(ShootingRawDevelopPriority priority);

// Which waiting render goes next. Pure.
namespace ShootingRawDevelopPriorityPolicy {

struct Candidate {
  ShootingRawDevelopPriority priority = ShootingRawDevelopPriority::background;
  bool hasUsablePreview = false;
  std::uint64_t enqueueOrder = 0;
  bool operator==(const Candidate&) const = default;
};

// An interactive fit without a usable preview (the viewer shows nothing yet) beats everything; then
// the higher priority; then the newer request (last in, first out).
bool shouldRunBefore(const Candidate& a, const Candidate& b);
// The first candidate that no later one runs before; nothing for an empty list.
std::optional<Candidate> pickNext(std::span<const Candidate> candidates);

}  // namespace ShootingRawDevelopPriorityPolicy

}  // namespace kelmora
