#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Mac/Viewer/ShootingWorkspaceViewerTypes.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingNativeRawDebugStatus.hpp"
#include "Shared/Develop/ShootingRawRenderRequest.hpp"
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"

namespace kelmora {

class ShootingViewerEditsHost;
class ShootingViewerLoad;
class ShootingViewerModelHost;
class ShootingViewerPhotoFacts;
class ShootingViewerPreviewReader;
class ShootingViewerScreen;

// The native detail of the selected photo: the zoom demand that asks for it, the inspection bitmap (a
// still decoded at the inspection size on the inspection queue, a RAW photo developed at native size on
// a render thread of its own, or the final large preview when it already shows the original's detail),
// and the native RAW develop's status for the footer, including the background develop a RAW photo
// starts on its own after a delay.
//
// Main thread, except the decode and the develop, which return to the main queue, where a result whose
// selection generation, edit revision or render key moved on is dropped.
//
// Owns the screen's `inspection`; what it changes of the shown preview (the tier, the notice, the
// loading flag) it asks of the load.
class ShootingViewerInspection {
 public:
  // Held by the viewer; the screen, facts, reader, load and providers it is handed outlive it.
  ShootingViewerInspection(ShootingViewerScreen& screen, ShootingViewerPhotoFacts& facts,
                           ShootingViewerPreviewReader& reader, ShootingViewerLoad& load,
                           ShootingViewerModelHost& model, ShootingViewerEditsHost& edits,
                           DispatchQueue inspectionQueue);
  ~ShootingViewerInspection();
  ShootingViewerInspection(const ShootingViewerInspection&) = delete;
  ShootingViewerInspection& operator=(const ShootingViewerInspection&) = delete;

  // ---- Zoom demand ----
  void ensureNativeDetailForZoomDemand(double magnification, double backingScale,
                                       double documentLongEdgePoints, bool forceHundredPercent);
  void ensureNativeDetailForCurrentZoom(ShootingZoomKind kind, double backingScale = 2);
  // A new selection: the zoom demand ends (also the process-wide native demand).
  void endZoomDemand();

  // ---- The inspection bitmap ----
  void ensureInspectionPreview(bool bypassCache, ShootingNativeRawTrigger trigger);
  bool inspectionPreviewMatchesSelection() const;
  // The inspection bitmap as it stands, for a write by name (the workspace's key paths); the identity
  // and token stay as they are.
  void setInspectionPreview(std::optional<ShootingDisplayImage> image);
  // Whether the final large preview of the photo already shows the original of `url` at native detail
  // (isNativeResolution of its source bitmap against the file's upright long edge).
  bool largePreviewIsNative(const std::string& photoID, const std::filesystem::path& url) const;
  void adoptInspectionNative(const ImageBitmapRef& rendered, const std::string& identity,
                             std::int64_t generation, std::int64_t revision, const std::string& key,
                             const std::filesystem::path& url, const std::string& cacheNote);
  void clearInspectionBusyKeepingFitIfPossible(const std::string& reason);
  // The inspection bitmap goes, with its ledger record (`reason`).
  void clearInspectionPreview(const std::string& reason);
  // Critical memory pressure: the inspection bitmap goes and no native detail is awaited.
  void dropForCriticalPressure();

  // ---- Native RAW status ----
  // Folds one event about (photo, generation, revision) into the screen's `nativeRawStatus`.
  void noteNativeRaw(const ShootingNativeRawDebugStatusReducer::Event& event, const std::string& photoID,
                     std::int64_t generation, std::int64_t revision);
  // A new selection: the in-flight keys and the native develop's trigger and start are forgotten, then
  // the photo is tracked as `trackNativeRaw` does.
  void resetForSelection(const std::string& photoID, const std::filesystem::path& url);
  // Starts tracking the photo for the current selection generation and edit revision; a RAW photo
  // without a native image waits the background delay, then the background rule decides.
  void trackNativeRaw(const std::string& photoID, const std::filesystem::path& url);
  // Starts the native develop when the background rule allows it, and otherwise ends the wait.
  void decideNativeRawBackground(const std::string& photoID, std::int64_t generation, std::int64_t revision);
  void cancelNativeRawBackgroundPrepare(const std::string& reason);
  // The last develop's work metrics are forgotten.
  void forgetNativeRawMetrics();

 private:
  // The steps of `ensureInspectionPreview`.
  void ensureNativeInspection(const std::string& id, const std::filesystem::path& url, std::int64_t gen,
                              bool bypassCache, ShootingNativeRawTrigger trigger);
  void startNativeDevelop(const std::string& id, const std::filesystem::path& url,
                          const ShootingRawRenderRequest& request, const std::string& identity,
                          const std::string& key, std::int64_t gen, std::int64_t rev,
                          ShootingNativeRawTrigger trigger);
  void decodeInspectionStill(const std::string& id, const std::filesystem::path& url, std::int64_t gen,
                             bool bypassCache, const std::optional<ShootingRenderedWhiteBalance>& rendered,
                             bool developed, const ShootingDevelopSettings& develop);
  void publishInspection(const std::string& id, ShootingDisplayImage image);

  ShootingViewerScreen& screen_;
  ShootingViewerPhotoFacts& facts_;
  ShootingViewerPreviewReader& reader_;
  ShootingViewerLoad& load_;
  ShootingViewerModelHost& model_;
  ShootingViewerEditsHost& edits_;
  const DispatchQueue inspectionQueue_;

  std::string nativeZoomDemandRenderKey_;
  std::optional<ShootingNativeRawTrigger> nativeRawActiveTrigger_;
  std::optional<DispatchQueue::Clock::time_point> nativeRawDevelopStartedAt_;
  // The background decision due after a RAW photo's start delay; replaced with each photo tracked.
  DispatchWorkItem nativeRawBackgroundWork_;
};

}  // namespace kelmora
