#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Platform/Dispatch/MemoryPressureSource.hpp"
#include "Shared/Viewer/ShootingImageResourceRecord.hpp"

namespace kelmora {

// The memory-pressure steps on the process-wide image caches, and the soft resource budget over the
// image resource ledger. The workspace model installs the pressure watch and runs these from its own
// handler, beside its own steps (preview demotion, the fit prefetch pause); so do its budget checks.
//
// warning: empties the zoom detail cache, applies the soft budget (protecting the selected photo) and
//          evicts at most 4 least recently used unprotected fit bitmaps;
// critical: empties the zoom detail and fit caches (and the RAW develop cache through its emptier);
// each logs through the ledger (PRESSURE before, a forced SNAPSHOT after).
//
// Main thread, as the pressure source delivers; the caches themselves may be used from any thread.
namespace ShootingImageMemoryPressure {

inline constexpr int warningFitEvictions = 4;
inline constexpr int resumeFitEvictions = 2;
inline constexpr int softBudgetMaxEvictions = 6;

// A holder of a candidate kind the soft budget may evict (the preview cache for `fitPreview`, the RAW
// develop cache for `rawDevelopCache`): drops the candidate's bitmap and answers whether it handled it
// (then the candidate is marked evicted with `reason`). Until one is installed, such candidates are
// skipped. An empty function removes the holder.
struct CandidateEvictor {
  std::function<bool(const ShootingImageResourceEvictionCandidate&)> evict;
  std::string reason;
};
void setCandidateEvictor(ShootingImageResourceKind kind, CandidateEvictor evictor);
// Empties the RAW develop cache on a critical event, once that cache exists.
void setRawDevelopCacheEmptier(std::function<void()> emptier);

// "critical", "warning" or "normal", the highest level of the event.
std::string levelName(const MemoryPressureEvent& event);

// The steps above for one event. `protectedPhotoIDs`: the compared photos and the selected one.
void handle(const MemoryPressureEvent& event, const std::set<std::string>& protectedPhotoIDs,
            const std::optional<std::string>& selectedPhotoID);

// Evicts at most 6 of the ledger's recommended candidates when the controlled total is above 1,120
// MiB, sparing the compared photos, the resource manager's recent selections and `protectPhotoID`.
// Zoom detail candidates are removed here ("softEvict"); others go to their holder. Answers how many
// candidates were marked evicted.
int applySoftResourceBudgetIfNeeded(const std::optional<std::string>& protectPhotoID,
                                    const std::set<std::string>& compareRetainPhotoIDs);

}  // namespace ShootingImageMemoryPressure

}  // namespace kelmora
