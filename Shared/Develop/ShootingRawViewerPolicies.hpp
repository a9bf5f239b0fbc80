#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// The small rules around the viewer's two RAW stages: a bounded fit develop, and a native develop
// when the zoom asks for it. All pure; callers supply every fact.

namespace ShootingViewerFitDevelopPolicy {
enum class Intent { fitDisplay, inspectionNative };
struct Resolution {
  bool nativeResolution = false;
  int maxPixel = 0;
  bool draft = false;
  std::string purposeToken;
  std::string renderPathToken;
  bool operator==(const Resolution&) const = default;
};
Resolution resolution(Intent intent, bool isInteractiveDraft, bool whiteBalanceDraft,
                      bool developInteractive);
}  // namespace ShootingViewerFitDevelopPolicy

namespace ShootingRawScale {
// Downscale factor for a bounded develop; never above 1.
double factor(double nativeLongEdge, int maxPixel, bool nativeResolution);
}  // namespace ShootingRawScale

namespace ShootingViewerFitRAWScale {
double scaleFactor(double nativeLongEdge, int maxEdge);
// The long edge a bounded develop will have; at least 1.
int expectedLongEdge(int nativeWidth, int nativeHeight, int maxPixel);
bool fitsScreenBudget(int width, int height, int maxEdge);
}  // namespace ShootingViewerFitRAWScale

// Whether the zoom asks for the native develop. Entering and leaving use different factors so small
// zoom changes around the fit size do not switch back and forth.
namespace ShootingViewerNativeDemand {
constexpr double enterFactor = 1.05;
constexpr double exitFactor = 0.9;
// Device pixels the photo's long edge occupies at the current zoom.
double neededLongEdge(double documentLongEdgePoints, double magnification, double backingScale);
bool shouldRequestNative(int fitLongEdgePixels, double neededLongEdge, bool currentlyShowingNative);
bool shouldRequestNative(int fitLongEdgePixels, double documentLongEdgePoints, double magnification,
                         double backingScale, bool currentlyShowingNative);
}  // namespace ShootingViewerNativeDemand

enum class ShootingNativeRawTrigger { automatic, zoom };  // "auto", "zoom"
std::string_view rawValue(ShootingNativeRawTrigger trigger);
std::optional<ShootingNativeRawTrigger> shootingNativeRawTrigger(std::string_view raw);

namespace ShootingNativeRawBackgroundPolicy {
constexpr bool autoPrepareEnabled = false;
constexpr std::chrono::nanoseconds nativeRawBackgroundDelay{500'000'000};
constexpr std::uint64_t delayNanoseconds = 500'000'000;
struct Facts {
  std::chrono::nanoseconds elapsed{0};
  std::chrono::nanoseconds delay = nativeRawBackgroundDelay;
  std::string selectedPhotoID;
  std::string scheduledPhotoID;
  std::int64_t selectedGeneration = 0, scheduledGeneration = 0;
  std::int64_t selectedRevision = 0, scheduledRevision = 0;
  bool isRaw = false;
  bool nativeAlreadyAvailable = false;
  bool identicalFlightInProgress = false;
  bool autoPrepareEnabled = ShootingNativeRawBackgroundPolicy::autoPrepareEnabled;
};
bool shouldStartBackground(const Facts& facts);
}  // namespace ShootingNativeRawBackgroundPolicy

namespace ShootingRawDelivery {
// A render finished for an older selection, edit or key no longer belongs on screen.
bool accepts(std::int64_t taskGeneration, std::int64_t currentGeneration, std::int64_t taskRevision,
             std::int64_t currentRevision, std::string_view taskKey, std::string_view currentKey);
}  // namespace ShootingRawDelivery

namespace ShootingFullNativeBitmapAcceptance {
// Why a delivered bitmap is not really native ("emptyBitmap", "thumbSized", "fitSized",
// "belowNativeEdge", "thumbSizedUnknownMeta", "belowExpectedEdge"); nothing when accepted.
// An expected size of 0 or less means the native size is unknown.
std::optional<std::string> rejectionReason(int bitmapWidth, int bitmapHeight, int expectedOrientedWidth,
                                           int expectedOrientedHeight, int screenMaxEdge, int thumbMaxEdge);
bool accepts(int bitmapWidth, int bitmapHeight, int expectedOrientedWidth, int expectedOrientedHeight,
             int screenMaxEdge, int thumbMaxEdge);
}  // namespace ShootingFullNativeBitmapAcceptance

namespace ShootingFullNativeDevelopDedupe {
enum class SkipReason { viewerInFlightSameKey, inspectionInFlightSameKey, adoptPublishedNative };
std::string_view rawValue(SkipReason reason);
std::optional<SkipReason> skipReason(std::string_view raw);
// Keys are compared trimmed of white space and line breaks; a blank requested key never skips.
std::optional<SkipReason> inspectionCIRAWSkipReason(std::string_view requestedKey,
                                                    const std::optional<std::string>& viewerInFlightKey,
                                                    const std::optional<std::string>& inspectionInFlightKey,
                                                    bool publishedNativeAccepted,
                                                    bool publishedEditTokenMatches);
}  // namespace ShootingFullNativeDevelopDedupe

namespace ShootingFullNativeDemotionPolicy {
bool shouldDropCacheEntryInsteadOfBuildingProxy(int nativeLongEdge, bool hasScreenProxy, int screenMaxEdge);
}

}  // namespace kelmora
