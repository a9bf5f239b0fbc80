#pragma once

#include <string>

#include "Platform/Dispatch/MemoryPressureSource.hpp"

namespace kelmora {

// The measures of the memory-pressure steps the viewer runs on the image caches
// (ShootingViewerPrefetch::handleMemoryPressure, its resume probe and its soft budget), and the level
// name its ledger lines carry.
namespace ShootingImageMemoryPressure {

// A warning evicts at most this many least recently used unprotected fit bitmaps, the resume after it
// this many more; the soft budget evicts at most six of the ledger's candidates per call.
inline constexpr int warningFitEvictions = 4;
inline constexpr int resumeFitEvictions = 2;
inline constexpr int softBudgetMaxEvictions = 6;

// "critical", "warning" or "normal", the highest level of the event.
std::string levelName(const MemoryPressureEvent& event);

}  // namespace ShootingImageMemoryPressure

}  // namespace kelmora
