/*
 * Holds the viewer's decisions about RAW renders as functions of their arguments alone: which size
 * to ask for, when native pixels are needed, whether a finished result still applies and whether
 * another develop can be skipped. Callers gather the facts and act on the answer, since nothing
 * here starts work or keeps state. Sizes are compared by their long edge, and zero or missing
 * sizes are raised to a floor or handled as a separate case.
 */
#include "Shared/Develop/ShootingRawViewerPolicies.hpp"

#include "Shared/Text/UnicodeText.hpp"

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace ShootingViewerFitDevelopPolicy {
// Any one of the three flags makes the render a draft. For the non-fit intent, the last string
// depends on `isInteractiveDraft` alone, so a white-balance draft still gives "nativeOnDemand".
Resolution resolution(Intent intent, bool isInteractiveDraft, bool whiteBalanceDraft,
                      bool developInteractive) {
  const bool draft = isInteractiveDraft || whiteBalanceDraft || developInteractive;
  if (intent == Intent::fitDisplay) {
    return {false, 3200, draft, draft ? "viewerFitDraft" : "viewerFit", "directFit"};
  }
  return {true, 2400, draft, "viewer", isInteractiveDraft ? "fullNativeOriginal" : "nativeOnDemand"};
}
}  // namespace ShootingViewerFitDevelopPolicy

namespace ShootingRawScale {
double factor(double nativeLongEdge, int maxPixel, bool nativeResolution) {
  // NaN fails the comparison and so gives 1, like a missing size.
  if (nativeResolution || !(nativeLongEdge > 1)) return 1;
  // A bound of zero or less counts as 1, so the scale stays positive. A long edge of 8000 with a
  // bound of 3200 gives 0.4; a bound above the long edge gives 1, never an enlargement.
  const double s = static_cast<double>(std::max(maxPixel, 1)) / nativeLongEdge;
  return s < 1 ? s : 1;
}
}  // namespace ShootingRawScale

namespace ShootingViewerFitRAWScale {
double scaleFactor(double nativeLongEdge, int maxEdge) {
  return ShootingRawScale::factor(nativeLongEdge, maxEdge, false);
}

int expectedLongEdge(int nativeWidth, int nativeHeight, int maxPixel) {
  const int longEdge = std::max(nativeWidth, nativeHeight);
  const int bound = std::max(maxPixel, 1);
  // Without a usable native size, the bound itself is the best estimate.
  if (longEdge <= 1) return bound;
  const double scale = std::min(static_cast<double>(bound) / longEdge, 1.0);
  // Truncates, so rounding in the product can leave the result one below the bound; the floor of 1
  // keeps it from reaching zero.
  return std::max(static_cast<int>(longEdge * scale), 1);
}

bool fitsScreenBudget(int width, int height, int maxEdge) {
  return maxEdge >= std::max(width, height);
}
}  // namespace ShootingViewerFitRAWScale

namespace ShootingViewerNativeDemand {
double neededLongEdge(double documentLongEdgePoints, double magnification, double backingScale) {
  // The floors keep a zero or negative input from wiping out the product. 1500 points at
  // magnification 2 on a 2x display need 6000 pixels.
  return std::max(documentLongEdgePoints, 1.0) * std::max(magnification, 0.001) * std::max(backingScale, 1.0);
}

bool shouldRequestNative(int fitLongEdgePixels, double neededLongEdge, bool currentlyShowingNative) {
  const double fit = std::max(fitLongEdgePixels, 1);
  // Entering and leaving use separate thresholds. Demand exactly on a threshold keeps native
  // pixels already shown but does not request them anew.
  return currentlyShowingNative ? neededLongEdge >= fit * exitFactor : neededLongEdge > fit * enterFactor;
}

bool shouldRequestNative(int fitLongEdgePixels, double documentLongEdgePoints, double magnification,
                         double backingScale, bool currentlyShowingNative) {
  return shouldRequestNative(fitLongEdgePixels,
                             neededLongEdge(documentLongEdgePoints, magnification, backingScale),
                             currentlyShowingNative);
}
}  // namespace ShootingViewerNativeDemand

std::string_view rawValue(ShootingNativeRawTrigger trigger) {
  return trigger == ShootingNativeRawTrigger::automatic ? "auto" : "zoom";
}

std::optional<ShootingNativeRawTrigger> shootingNativeRawTrigger(std::string_view raw) {
  if (raw == "auto") return ShootingNativeRawTrigger::automatic;
  if (raw == "zoom") return ShootingNativeRawTrigger::zoom;
  return std::nullopt;
}

namespace ShootingNativeRawBackgroundPolicy {
bool shouldStartBackground(const Facts& f) {
  // The delay is inclusive, and the selection has to be the same photo, generation and revision as
  // when the work was scheduled. The test for an empty ID keeps two empty IDs from counting as a
  // match.
  return f.autoPrepareEnabled && f.isRaw && f.elapsed >= f.delay && !f.selectedPhotoID.empty() &&
         f.selectedPhotoID == f.scheduledPhotoID && f.selectedGeneration == f.scheduledGeneration &&
         f.selectedRevision == f.scheduledRevision && !f.nativeAlreadyAvailable &&
         !f.identicalFlightInProgress;
}
}  // namespace ShootingNativeRawBackgroundPolicy

namespace ShootingRawDelivery {
bool accepts(std::int64_t taskGeneration, std::int64_t currentGeneration, std::int64_t taskRevision,
             std::int64_t currentRevision, std::string_view taskKey, std::string_view currentKey) {
  // Tests equality, not order, so a result is refused whenever any of the three differs, even if
  // its generation is the higher one.
  return taskGeneration == currentGeneration && taskRevision == currentRevision && taskKey == currentKey;
}
}  // namespace ShootingRawDelivery

namespace ShootingFullNativeBitmapAcceptance {
std::optional<std::string> rejectionReason(int bitmapWidth, int bitmapHeight, int expectedOrientedWidth,
                                           int expectedOrientedHeight, int screenMaxEdge, int thumbMaxEdge) {
  if (bitmapWidth <= 0 || bitmapHeight <= 0) return "emptyBitmap";
  // 64-bit so a screen edge at the int limit cannot overflow S + 1.
  const std::int64_t b = std::max(bitmapWidth, bitmapHeight);
  const std::int64_t e = std::max(expectedOrientedWidth, expectedOrientedHeight);
  const std::int64_t s = screenMaxEdge;
  const std::int64_t t = thumbMaxEdge;
  // The native image is larger than the screen, so a bitmap of screen size or less is no native
  // render. With 6000 expected, a screen edge of 3200 and a thumbnail edge of 512, a long edge of
  // 3200 is "fitSized", 5000 is "belowNativeEdge" and 5400 passes.
  if (s < e) {
    if (b <= t) return "thumbSized";
    if (b <= s) return "fitSized";
    const auto nearNative = static_cast<std::int64_t>(std::floor(static_cast<double>(e) * 0.9));
    // Near the screen size the 90 percent mark can fall below the screen edge: with 3400 expected
    // and a screen edge of 3200 it is 3060, yet the smallest accepted edge is 3201.
    if (b < std::max(nearNative, s + 1)) return "belowNativeEdge";
    return std::nullopt;
  }
  // The expected size is unknown, so only the thumbnail edge is left to compare with.
  if (e <= 0) {
    if (b <= t) return "thumbSizedUnknownMeta";
    return std::nullopt;
  }
  const auto r = static_cast<std::int64_t>(std::floor(static_cast<double>(e) * 0.9));
  // Here the whole image fits the screen, so being screen-sized is no ground for refusal. An
  // expected edge of 1 or 2 gives a mark of at most 1 and skips the test.
  if (r > 1 && b < r) return "belowExpectedEdge";
  return std::nullopt;
}

bool accepts(int bitmapWidth, int bitmapHeight, int expectedOrientedWidth, int expectedOrientedHeight,
             int screenMaxEdge, int thumbMaxEdge) {
  return !rejectionReason(bitmapWidth, bitmapHeight, expectedOrientedWidth, expectedOrientedHeight,
                          screenMaxEdge, thumbMaxEdge);
}
}  // namespace ShootingFullNativeBitmapAcceptance

namespace ShootingFullNativeDevelopDedupe {
std::string_view rawValue(SkipReason reason) {
  switch (reason) {
    case SkipReason::viewerInFlightSameKey:
      return "viewerInFlightSameKey";
    case SkipReason::inspectionInFlightSameKey:
      return "inspectionInFlightSameKey";
    case SkipReason::adoptPublishedNative:
      return "adoptPublishedNative";
  }
  return {};
}

// Searches through `rawValue`, so both directions share one set of strings; a new reason also has
// to join this list to be found.
std::optional<SkipReason> skipReason(std::string_view raw) {
  for (auto reason : {SkipReason::viewerInFlightSameKey, SkipReason::inspectionInFlightSameKey,
                      SkipReason::adoptPublishedNative}) {
    if (rawValue(reason) == raw) return reason;
  }
  return std::nullopt;
}

std::optional<SkipReason> inspectionCIRAWSkipReason(std::string_view requestedKey,
                                                    const std::optional<std::string>& viewerInFlightKey,
                                                    const std::optional<std::string>& inspectionInFlightKey,
                                                    bool publishedNativeAccepted,
                                                    bool publishedEditTokenMatches) {
  const auto requested = trimmingWhitespaceAndNewlines(requestedKey);
  // A blank key identifies no work, so nothing is skipped for it, not even when a published native
  // image could be adopted.
  if (requested.empty()) return std::nullopt;
  // Comes before the in-flight checks: a finished image with matching edits is preferred to
  // waiting for a running develop.
  if (publishedNativeAccepted && publishedEditTokenMatches) return SkipReason::adoptPublishedNative;
  if (viewerInFlightKey) {
    const auto viewer = trimmingWhitespaceAndNewlines(*viewerInFlightKey);
    // A different viewer key does not settle the matter; the inspection flight is still checked.
    if (!viewer.empty() && viewer == requested) return SkipReason::viewerInFlightSameKey;
  }
  if (inspectionInFlightKey) {
    const auto inspection = trimmingWhitespaceAndNewlines(*inspectionInFlightKey);
    if (!inspection.empty()) {
      return inspection == requested ? std::optional{SkipReason::inspectionInFlightSameKey} : std::nullopt;
    }
  }
  return std::nullopt;
}
}  // namespace ShootingFullNativeDevelopDedupe

namespace ShootingFullNativeDemotionPolicy {
bool shouldDropCacheEntryInsteadOfBuildingProxy(int nativeLongEdge, bool hasScreenProxy, int screenMaxEdge) {
  // Both conditions are needed: an entry no larger than the screen, or one that already has a
  // proxy, is not dropped.
  return nativeLongEdge > screenMaxEdge && !hasScreenProxy;
}
}  // namespace ShootingFullNativeDemotionPolicy

}  // namespace kelmora
