/*
 * Turns the preview tier, job counts and busy flags into answers about the busy display. A viewer
 * is first judged to be processing, and shouldReveal then holds that answer back until the delay
 * has elapsed. shouldClearStickyBusyFlags works the other way round, finding busy signs that no
 * running work accounts for.
 */
#include "Shared/Viewer/ShootingViewerProcessingOverlayPolicy.hpp"

namespace kelmora {

namespace ShootingViewerProcessingOverlayPolicy {

bool isSingleViewerProcessing(ShootingPreviewTier viewerPreviewTier, bool shootingPreviewCommitShowsBusy,
                              bool presentationAwaiting, bool loadingOriginalResolution) {
  // A commit that shows busy wins over the tier, so even a failed or ready viewer counts as
  // processing.
  if (shootingPreviewCommitShowsBusy) return true;
  switch (viewerPreviewTier) {
    case ShootingPreviewTier::thumbnailOnly:
    case ShootingPreviewTier::loadingLargePreview:
    case ShootingPreviewTier::developingNativeRaw:
    case ShootingPreviewTier::loadingInspection:
      return true;
    case ShootingPreviewTier::largePreviewReady:
      // The large preview is already visible here, so only an awaited presentation or a load of
      // the original keeps the viewer busy.
      return presentationAwaiting || loadingOriginalResolution;
    case ShootingPreviewTier::failed:
      return false;
  }
  return false;
}

bool isComparePaneProcessing(bool isLoading, ShootingCompareDisplay::Tier) {
  return isLoading;
}

bool shouldReveal(bool isProcessing, bool delayElapsed) {
  return isProcessing && delayElapsed;
}

bool shouldClearStickyBusyFlags(int activeRenderJobs, int queuedRenderJobs,
                                ShootingPreviewTier viewerPreviewTier, bool loadingOriginalResolution,
                                bool shootingPreviewCommitShowsBusy, bool inspectionInFlight) {
  // Any active, queued or inspection work may still end the busy state itself, so nothing is
  // cleared while some remains. With no work left, a loadingInspection tier is stale, while
  // thumbnailOnly alone is not.
  if (activeRenderJobs != 0 || queuedRenderJobs != 0 || inspectionInFlight) return false;
  if (loadingOriginalResolution || shootingPreviewCommitShowsBusy) return true;
  return viewerPreviewTier == ShootingPreviewTier::loadingLargePreview ||
         viewerPreviewTier == ShootingPreviewTier::developingNativeRaw ||
         viewerPreviewTier == ShootingPreviewTier::loadingInspection;
}

}  // namespace ShootingViewerProcessingOverlayPolicy

namespace ShootingViewerBusyHintUI {

bool showsDevelopingCapsule(ShootingPreviewTier viewerPreviewTier, bool shootingPreviewCommitShowsBusy) {
  return viewerPreviewTier == ShootingPreviewTier::developingNativeRaw || shootingPreviewCommitShowsBusy;
}

}  // namespace ShootingViewerBusyHintUI

}  // namespace kelmora
