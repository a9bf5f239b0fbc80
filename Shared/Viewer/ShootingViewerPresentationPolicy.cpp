/*
 * Answers yes or no, or picks an action, from the flags, tokens and keys passed in, and keeps no
 * state between calls. The checks for restoring, publishing, reusing a warm fit and matching an
 * inspection share presentAndEqual, so an absent or empty token on either side refuses. Binding
 * crop detail and refreshing its geometry defer instead to ShootingZoomDetailCachePolicy, which
 * can also accept tokens that differ but share a develop part. The render flight rules work as a
 * pair: shouldEnqueue compares a request with the render in flight, and shouldClearInFlight
 * decides whether a completion ends that render.
 */
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"

#include <algorithm>

#include "Shared/Viewer/ShootingViewerEditRevision.hpp"
#include "Shared/Viewer/ShootingZoomDetailCachePolicy.hpp"

namespace kelmora {

namespace {
// Returns a view into the caller's text, so the result must not outlive that text. Text made only
// of blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
// Two empty tokens count as a mismatch, because neither says which edit it stands for.
bool presentAndEqual(const std::optional<std::string>& token, std::string_view current) {
  return token && !token->empty() && !current.empty() && *token == current;
}
}  // namespace

namespace ShootingViewerPresentationPolicy {
bool shouldShowLoadingIndicator(bool awaitingPresentation, bool delayElapsed) {
  return awaitingPresentation && delayElapsed;
}
// While a presentation is awaited, the new crop may be laid out only once its detail is prepared;
// otherwise the old bitmap would be drawn in the new crop's geometry.
bool mayApplyTargetCropGeometry(bool awaitingPresentation, bool preparedDetailReady) {
  return !awaitingPresentation || preparedDetailReady;
}
bool mayCommitPresentation(std::uint64_t requestTicket, std::uint64_t currentTicket,
                           std::string_view requestPhotoID, std::string_view currentPhotoID,
                           bool sourceMatchesRevision) {
  // A result from an older ticket or for another photo is refused whatever its revision. Testing
  // one ID for empty is enough, since both are equal by then.
  if (requestTicket != currentTicket || requestPhotoID != currentPhotoID || requestPhotoID.empty())
    return false;
  return sourceMatchesRevision;
}
bool mustSettleAwaitWhenClearingCrop(bool hadPresentedDetail, bool wantsZoomDetail, bool nextCropIsNil) {
  return nextCropIsNil && hadPresentedDetail && !wantsZoomDetail;
}
bool shouldRecommitPresentation(bool awaitingPresentation, bool presentationHoldActive) {
  return awaitingPresentation || presentationHoldActive;
}
}  // namespace ShootingViewerPresentationPolicy

namespace ShootingViewerOpenPresentation {
// Without a revision or image change the answer is none on every path. A new image binds at once,
// before any token is looked at, so the order of these tests decides the result.
ShootingViewerCropDetailBind bindAction(bool revisionChanged, bool imageChanged,
                                        const std::optional<std::string>& sourceEditToken,
                                        std::string_view contentRevision) {
  using Bind = ShootingViewerCropDetailBind;
  if (imageChanged) return Bind::bindAndSchedule;
  if (!sourceEditToken) return revisionChanged ? Bind::bindAndSchedule : Bind::none;
  // This test comes before the one for an empty source token, so when both texts are empty a
  // revision change drops the detail and waits. An absent token has already been handled above and
  // binds even then.
  if (contentRevision.empty()) return revisionChanged ? Bind::dropWaitForImage : Bind::none;
  if (sourceEditToken->empty()) return revisionChanged ? Bind::bindAndSchedule : Bind::none;
  if (!revisionChanged) return Bind::none;
  return ShootingZoomDetailCachePolicy::mayBindSourceToRevision(sourceEditToken, contentRevision)
             ? Bind::bindAndSchedule
             : Bind::dropWaitForImage;
}
bool allowsInPlaceGeometryRefresh(const std::optional<std::string>& sourceEditToken,
                                  std::string_view contentRevision) {
  return ShootingZoomDetailCachePolicy::mayRasterizeFromSource(sourceEditToken, contentRevision);
}
// Only an absent develop part falls back to the whole token; one that is present but empty is
// returned as empty.
std::string cacheSourceToken(const std::optional<std::string>& fromImageEditToken) {
  if (!fromImageEditToken || fromImageEditToken->empty()) return {};
  return ShootingViewerEditRevision::developToken(*fromImageEditToken).value_or(*fromImageEditToken);
}
}  // namespace ShootingViewerOpenPresentation

namespace ShootingViewerRenderFlightPolicy {
// Both keys are trimmed before they are compared, so a request for " k1 " is refused while "k1" is
// in flight. A blank request is always refused, and a blank key in flight blocks nothing.
bool shouldEnqueue(const std::optional<std::string>& inFlightKey, std::string_view requestedKey) {
  const std::string_view requested = trimmed(requestedKey);
  if (requested.empty()) return false;
  if (!inFlightKey) return true;
  const std::string_view inFlight = trimmed(*inFlightKey);
  return inFlight.empty() || inFlight != requested;
}
bool shouldEnqueue(const std::optional<ShootingViewerRenderFlight>& inFlight, std::string_view requestedKey,
                   std::int64_t currentToken) {
  const std::string_view requested = trimmed(requestedKey);
  if (requested.empty()) return false;
  // A flight blocks an equal key only within its own generation. With key "k1" started under token
  // 3, a request for "k1" is refused at token 3 but accepted at token 4.
  if (inFlight && inFlight->token == currentToken) return inFlight->key != requested;
  return true;
}
// The token must match because a render from an earlier generation can finish late; clearing on it
// would forget the newer flight and let its key be enqueued twice.
bool shouldClearInFlight(const std::optional<ShootingViewerRenderFlight>& inFlight,
                         std::int64_t completedToken) {
  return inFlight && inFlight->token == completedToken;
}
bool shouldRescheduleAfterDrop(bool hasDisplayedCrop, bool hasVisibleDetail) {
  return hasDisplayedCrop && !hasVisibleDetail;
}
// While a crop is displayed, the render in flight stays valid even though detail was switched off.
bool shouldInvalidateInFlightOnDetailOff(bool hasDisplayedCrop) {
  return !hasDisplayedCrop;
}
}  // namespace ShootingViewerRenderFlightPolicy

namespace ShootingViewerDisplayedBitmapPolicy {
bool mayRestoreAsFinal(const std::optional<std::string>& bitmapEditToken, std::string_view currentEditToken) {
  return presentAndEqual(bitmapEditToken, currentEditToken);
}
bool mayPublishAsFinal(const std::optional<std::string>& bitmapEditToken, std::string_view currentEditToken,
                       bool isPlaceholder) {
  return !isPlaceholder && presentAndEqual(bitmapEditToken, currentEditToken);
}
// A photo with no stored token still gets an entry, set to false, and an ID listed twice gives one
// entry. An empty new token makes every entry false.
std::map<std::string, bool> warmCacheRestoreAllowed(const std::vector<std::string>& photoIDs,
                                                    const std::map<std::string, std::string>& storedTokens,
                                                    std::string_view newToken) {
  std::map<std::string, bool> allowed;
  for (const auto& id : photoIDs) {
    const auto stored = storedTokens.find(id);
    allowed[id] = stored != storedTokens.end() && presentAndEqual(stored->second, newToken);
  }
  return allowed;
}
}  // namespace ShootingViewerDisplayedBitmapPolicy

namespace ShootingWarmFitReusePolicy {
// The screen edge is raised to at least 1, so an unknown size of 0 admits only a fit edge of 1.
// For a screen edge of 2560, a fit of 2560 is usable and one of 2561 is not.
bool isUsableFitLongEdge(std::int64_t fitLongEdge, std::int64_t screenMaxEdge) {
  return fitLongEdge > 0 && fitLongEdge <= std::max<std::int64_t>(screenMaxEdge, 1);
}
bool editTokenAllowsReuse(const std::optional<std::string>& stored, std::string_view current) {
  return presentAndEqual(stored, current);
}
// A usable fit with a matching token is still not enough when a reload is forced or native zoom is
// in demand; either one calls for a new develop.
bool shouldReuseFitWithoutNativeDevelop(bool hasUsableFit, bool editTokenMatches, bool forceReload,
                                        bool nativeZoomDemandActive) {
  return hasUsableFit && editTokenMatches && !forceReload && !nativeZoomDemandActive;
}
}  // namespace ShootingWarmFitReusePolicy

namespace ShootingFullNativeDevelopDedupe {
bool shouldEnqueueParallelInspectionWithViewerUpgrade(bool identicalNativeRecipe) {
  return !identicalNativeRecipe;
}
}  // namespace ShootingFullNativeDevelopDedupe

namespace ShootingViewerWhiteBalanceLivePreview {
bool isInteractiveDraft(bool shootingPreviewActive, bool whiteBalanceDraft) {
  return shootingPreviewActive || whiteBalanceDraft;
}
bool usesNativeResolution(bool interactiveDraft) {
  return !interactiveDraft;
}
bool shouldRequeueAfterStalePublish(bool viewerAlreadyDeveloping) {
  return !viewerAlreadyDeveloping;
}
Publish publish(const std::optional<std::string>& bitmapEditToken, std::string_view currentEditToken,
                bool interactiveDraft) {
  // Staleness is tested before the draft flag, so a bitmap of an older edit is rejected during a
  // draft too and never appears as a preview.
  if (!presentAndEqual(bitmapEditToken, currentEditToken)) return Publish::rejectStale;
  return interactiveDraft ? Publish::showAsPreview : Publish::showAsFinal;
}
std::int64_t maxPixel(bool interactiveDraft) {
  return interactiveDraft ? 3200 : 2400;
}
}  // namespace ShootingViewerWhiteBalanceLivePreview

namespace ShootingViewerNativeEditSync {
// Both IDs must be present before they are compared, because two absent optionals would compare
// equal and an inspection of no photo would match an empty selection.
bool inspectionMatchesCurrentEdit(const std::optional<std::string>& inspectionPhotoID,
                                  const std::optional<std::string>& selectedPhotoID,
                                  bool hasInspectionPreview,
                                  const std::optional<std::string>& inspectionEditToken,
                                  std::string_view currentEditToken) {
  return hasInspectionPreview && inspectionPhotoID && selectedPhotoID &&
         *inspectionPhotoID == *selectedPhotoID && presentAndEqual(inspectionEditToken, currentEditToken);
}
// The second key plays no part: the result holds the display key alone.
std::vector<std::string> committedNativeCacheStoreKeys(const std::string& displayKey, const std::string&) {
  return {displayKey};
}
bool isInteractiveDevelopPriority(ShootingRawDevelopPriority priority) {
  return priority == ShootingRawDevelopPriority::interactiveFit ||
         priority == ShootingRawDevelopPriority::interactiveNative;
}
bool shouldPreemptQueuedPrefetchForInteractive(ShootingRawDevelopPriority priority) {
  return isInteractiveDevelopPriority(priority);
}
bool shouldDeferBackgroundStart(ShootingRawDevelopPriority priority, bool interactiveNativeDemandActive) {
  return priority == ShootingRawDevelopPriority::background && interactiveNativeDemandActive;
}
// Native demand holds back only plain background work, through the shorter overload. Fit demand
// also holds back backgroundFit and speculativeNative, so with fit demand alone a
// speculativeNative job waits, while with native demand alone it starts.
bool shouldDeferBackgroundStart(ShootingRawDevelopPriority priority, bool interactiveNativeDemandActive,
                                bool interactiveFitDemandActive) {
  if (shouldDeferBackgroundStart(priority, interactiveNativeDemandActive)) return true;
  return interactiveFitDemandActive && (priority == ShootingRawDevelopPriority::background ||
                                        priority == ShootingRawDevelopPriority::backgroundFit ||
                                        priority == ShootingRawDevelopPriority::speculativeNative);
}
}  // namespace ShootingViewerNativeEditSync

}  // namespace kelmora
