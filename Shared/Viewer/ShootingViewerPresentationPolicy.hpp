#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Develop/ShootingRawDevelopPriority.hpp"
#include "Shared/Viewer/ShootingViewerPresentationRevision.hpp"

namespace kelmora {

// The rules that keep the displayed bitmap consistent with the current edit revision. Pure; any thread.
// Texts compare by plain equality; an absent token differs from an empty one where a rule says so.

// The viewer canvas keeps its own awaiting and hold flags and asks only shouldRecommitPresentation;
// its busy card waits with the overlay's own delay. The other rules here, and the record of
// ShootingViewerPresentationRevision, have no caller yet: they belong to a layer that keeps the record.
namespace ShootingViewerPresentationPolicy {
inline constexpr double loadingIndicatorDelaySeconds = 0.18;
bool shouldShowLoadingIndicator(bool awaitingPresentation, bool delayElapsed);
bool mayApplyTargetCropGeometry(bool awaitingPresentation, bool preparedDetailReady);
bool mayCommitPresentation(std::uint64_t requestTicket, std::uint64_t currentTicket,
                           std::string_view requestPhotoID, std::string_view currentPhotoID,
                           bool sourceMatchesRevision);
bool mustSettleAwaitWhenClearingCrop(bool hadPresentedDetail, bool wantsZoomDetail, bool nextCropIsNil);
bool shouldRecommitPresentation(bool awaitingPresentation, bool presentationHoldActive);
}  // namespace ShootingViewerPresentationPolicy

// The zoom view decides keep, hold or refresh from ShootingZoomDetailCachePolicy::mayBindSourceToRevision
// and the canvas asks mayRasterizeFromSource itself, so bindAction and allowsInPlaceGeometryRefresh
// have no caller yet.
namespace ShootingViewerOpenPresentation {
ShootingViewerCropDetailBind bindAction(bool revisionChanged, bool imageChanged,
                                        const std::optional<std::string>& sourceEditToken,
                                        std::string_view contentRevision);
bool allowsInPlaceGeometryRefresh(const std::optional<std::string>& sourceEditToken,
                                  std::string_view contentRevision);
// Empty for no token; else the token's develop part when it has one, else the token.
std::string cacheSourceToken(const std::optional<std::string>& fromImageEditToken);
}  // namespace ShootingViewerOpenPresentation

// Refuses a render whose key is already in flight.
namespace ShootingViewerRenderFlightPolicy {
bool shouldEnqueue(const std::optional<std::string>& inFlightKey, std::string_view requestedKey);
bool shouldEnqueue(const std::optional<ShootingViewerRenderFlight>& inFlight, std::string_view requestedKey,
                   std::int64_t currentToken);
bool shouldClearInFlight(const std::optional<ShootingViewerRenderFlight>& inFlight,
                         std::int64_t completedToken);
bool shouldRescheduleAfterDrop(bool hasDisplayedCrop, bool hasVisibleDetail);
bool shouldInvalidateInFlightOnDetailOff(bool hasDisplayedCrop);
}  // namespace ShootingViewerRenderFlightPolicy

namespace ShootingViewerDisplayedBitmapPolicy {
// True when the bitmap's token is present, not empty, and equals a non-empty current token.
bool mayRestoreAsFinal(const std::optional<std::string>& bitmapEditToken, std::string_view currentEditToken);
bool mayPublishAsFinal(const std::optional<std::string>& bitmapEditToken, std::string_view currentEditToken,
                       bool isPlaceholder);
// One entry per listed photo: whether its stored token equals the (non-empty) new token.
std::map<std::string, bool> warmCacheRestoreAllowed(const std::vector<std::string>& photoIDs,
                                                    const std::map<std::string, std::string>& storedTokens,
                                                    std::string_view newToken);
}  // namespace ShootingViewerDisplayedBitmapPolicy

namespace ShootingWarmFitReusePolicy {
bool isUsableFitLongEdge(std::int64_t fitLongEdge, std::int64_t screenMaxEdge);
bool editTokenAllowsReuse(const std::optional<std::string>& stored, std::string_view current);
bool shouldReuseFitWithoutNativeDevelop(bool hasUsableFit, bool editTokenMatches, bool forceReload,
                                        bool nativeZoomDemandActive);
}  // namespace ShootingWarmFitReusePolicy

namespace ShootingFullNativeDevelopDedupe {
// An inspection develop whose native recipe equals the viewer upgrade's is not run beside it. No caller:
// equal recipes have equal render keys, and the inspection joins a develop of its key in flight
// (inspectionCIRAWSkipReason).
bool shouldEnqueueParallelInspectionWithViewerUpgrade(bool identicalNativeRecipe);
}  // namespace ShootingFullNativeDevelopDedupe

// The live preview while a white balance is being edited.
namespace ShootingViewerWhiteBalanceLivePreview {
enum class Publish { rejectStale, showAsPreview, showAsFinal };
bool isInteractiveDraft(bool shootingPreviewActive, bool whiteBalanceDraft);
// No caller: the viewer's requests take their resolution from ShootingViewerFitDevelopPolicy by intent.
bool usesNativeResolution(bool isInteractiveDraft);
bool shouldRequeueAfterStalePublish(bool viewerAlreadyDeveloping);
Publish publish(const std::optional<std::string>& bitmapEditToken, std::string_view currentEditToken,
                bool isInteractiveDraft);
// 3200 during an interactive draft, else 2400.
std::int64_t maxPixel(bool isInteractiveDraft);
}  // namespace ShootingViewerWhiteBalanceLivePreview

// Whether the native inspection bitmap still shows the current edit, and the develop priorities that
// count as interactive.
namespace ShootingViewerNativeEditSync {
bool inspectionMatchesCurrentEdit(const std::optional<std::string>& inspectionPhotoID,
                                  const std::optional<std::string>& selectedPhotoID,
                                  bool hasInspectionPreview,
                                  const std::optional<std::string>& inspectionEditToken,
                                  std::string_view currentEditToken);
std::vector<std::string> committedNativeCacheStoreKeys(const std::string& displayKey,
                                                       const std::string& wbKey);
bool isInteractiveDevelopPriority(ShootingRawDevelopPriority priority);
bool shouldPreemptQueuedPrefetchForInteractive(ShootingRawDevelopPriority priority);
bool shouldDeferBackgroundStart(ShootingRawDevelopPriority priority, bool interactiveNativeDemandActive);
bool shouldDeferBackgroundStart(ShootingRawDevelopPriority priority, bool interactiveNativeDemandActive,
                                bool interactiveFitDemandActive);
}  // namespace ShootingViewerNativeEditSync

}  // namespace kelmora
