#pragma once

#include "Shared/Viewer/ShootingCompareDisplay.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

// When a viewer counts as busy, when its busy card may show, and when busy flags that outlived their
// work are stale. Pure; any thread.
namespace ShootingViewerProcessingOverlayPolicy {

// The delay before the busy card appears, so that quick loads never flash it.
inline constexpr double revealDelaySeconds = 0.18;

bool isSingleViewerProcessing(ShootingPreviewTier viewerPreviewTier, bool shootingPreviewCommitShowsBusy,
                              bool presentationAwaiting, bool loadingOriginalResolution);
// The pane's loading flag; the tier plays no part.
bool isComparePaneProcessing(bool isLoading, ShootingCompareDisplay::Tier displayTier);
bool shouldReveal(bool isProcessing, bool delayElapsed);
bool shouldClearStickyBusyFlags(int activeRenderJobs, int queuedRenderJobs,
                                ShootingPreviewTier viewerPreviewTier, bool loadingOriginalResolution,
                                bool shootingPreviewCommitShowsBusy, bool inspectionInFlight);

}  // namespace ShootingViewerProcessingOverlayPolicy

namespace ShootingViewerBusyHintUI {
bool showsDevelopingCapsule(ShootingPreviewTier viewerPreviewTier, bool shootingPreviewCommitShowsBusy);
}  // namespace ShootingViewerBusyHintUI

}  // namespace kelmora
