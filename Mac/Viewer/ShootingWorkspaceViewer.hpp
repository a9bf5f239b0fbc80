#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/Receiver/ShootingStampMemory.hpp"
#include "Mac/Viewer/ShootingViewerEditsHost.hpp"
#include "Mac/Viewer/ShootingViewerModelHost.hpp"
#include "Mac/Viewer/ShootingViewerRemovalHost.hpp"
#include "Mac/Viewer/ShootingViewerThumbnailsHost.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerTypes.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/Dispatch/MemoryPressureSource.hpp"
#include "Platform/Observation/Published.hpp"
#include "Platform/Observation/Signal.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingNativeRawDebugStatus.hpp"
#include "Shared/Develop/ShootingRawDevelopPriority.hpp"
#include "Shared/Develop/ShootingRawRenderRequest.hpp"
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Library/KelmoraLibraryVolumeKind.hpp"
#include "Shared/Viewer/ShootingFileStamp.hpp"
#include "Shared/Viewer/ShootingFitPrefetchWindow.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

class LiveShootingStore;
struct LiveShootingSession;

// The viewer's bitmaps for the shooting workspace model: what the viewer shows for the selected photo
// (the large preview and the native inspection bitmap), the remembered large previews with their leases
// and ledger records, the preview and fit prefetch around the selection, the memory-pressure steps that
// shed them, the compare panes' bitmaps, playback occupancy, versions and the viewer edit token.
//
// One per workspace model, made with `make` and held by a shared_ptr (background jobs hold it weakly
// and do nothing once it is gone). Every member runs on the main thread unless its comment says
// otherwise; decodes run on the serial queues below or the global queue and return to the main queue,
// where a result whose workspace, selection or prefetch generation, large-preview token or ticket moved
// on is dropped. What a background job reads of this object is atomic or behind its own lock.
//
// RAW photos are developed through ShootingRawDevelopment (fit size for the viewer, native size on
// zoom demand) on render threads of their own; a RAW file the decoder cannot read keeps its embedded
// preview and says so in `rawPreviewNotice`.
class ShootingWorkspaceViewer : public std::enable_shared_from_this<ShootingWorkspaceViewer> {
 public:
  // What the viewer asks of the workspace, one provider per part that answers: the model, the edits,
  // the thumbnails and the removal component. The assembly gives it a small provider over each; tests
  // may hand one object that answers all four. Every member of a provider is pure, so none can be left
  // out. None is null.
  struct Providers {
    std::shared_ptr<ShootingViewerModelHost> model;
    std::shared_ptr<ShootingViewerEditsHost> edits;
    std::shared_ptr<ShootingViewerThumbnailsHost> thumbnails;
    std::shared_ptr<ShootingViewerRemovalHost> removal;
  };

  static std::shared_ptr<ShootingWorkspaceViewer> make(Providers providers);
  ~ShootingWorkspaceViewer();
  ShootingWorkspaceViewer(const ShootingWorkspaceViewer&) = delete;
  ShootingWorkspaceViewer& operator=(const ShootingWorkspaceViewer&) = delete;

  // Published viewer values (main thread). `viewerPreviewTier` is written through setViewerPreviewTier,
  // which also sets the process-wide interactive fit demand.
  Published<std::optional<ShootingDisplayImage>> largePreview;
  Published<std::optional<ShootingDisplayImage>> inspectionPreview;
  Published<ShootingPreviewTier> viewerPreviewTier{ShootingPreviewTier::thumbnailOnly};
  Published<bool> loadingOriginalResolution{false};
  Published<std::optional<std::filesystem::path>> inspectedURL;
  Published<std::optional<std::string>> rawPreviewNotice;
  Published<int> usbPreviewPending{0};
  // The native RAW develop of the selected photo, for the footer's status line, and the work metrics
  // of its last scheduled develop (absent until one finished for the photo now tracked).
  Published<ShootingNativeRawDebugSnapshot> nativeRawStatus;
  Published<std::optional<ShootingRawDevelopWorkMetrics>> nativeRawMetrics;
  void setViewerPreviewTier(ShootingPreviewTier tier);

  // The serial queues, for the model to share (`previewQueue` also runs the camera metadata reads).
  const DispatchQueue& previewQueue() const { return previewQueue_; }
  const DispatchQueue& viewerPreviewQueue() const { return viewerPreviewQueue_; }
  const DispatchQueue& inspectionQueue() const { return inspectionQueue_; }

  // ---- Selection ----
  void beginViewerSelection(const std::string& id, const std::string& path);
  void releaseShootingViewerResources(const std::string& reason);
  void clearInspectionPreview(const std::string& reason);
  std::optional<ShootingDisplayImage> immediateViewerBitmap(const std::string& id,
                                                            const std::filesystem::path& url);
  bool cachedLargeMatches(const std::string& id, const std::string& path) const;
  std::optional<ShootingDisplayImage> restoreWarmFitDisplay(const std::string& photoID,
                                                            const std::string& editToken) const;
  std::optional<ShootingDisplayImage> warmFitDisplay(const std::string& photoID,
                                                     const std::string& editToken) const;
  void armInteractiveFitDevelopBase(const std::string& photoID, const std::filesystem::path& url,
                                    const ImageBitmapRef& fitImage);
  // `developPreviewBase`: the photo and base bitmap of interactive develop previews.
  const std::optional<std::pair<std::string, ImageBitmapRef>>& developPreviewBase() const {
    return developPreviewBase_;
  }

  // ---- Large preview request, load and publication ----
  void queueLargePreview(const std::string& id, const std::filesystem::path& url, bool bypassCache,
                         bool forceReload);
  // Blocking; any thread except the main one (it decodes).
  std::optional<LoadedLargePreview> loadLargePreview(
      const std::filesystem::path& url, const std::string& photoID, const std::optional<UUID>& sessionID,
      KelmoraLibraryVolumeKind kind, bool bypassCache,
      const std::optional<ShootingRenderedWhiteBalance>& renderedCorrection,
      const std::optional<ShootingDevelopSettings>& develop = std::nullopt);
  void rememberViewerJPEG(const std::string& id, const std::string& key, const ShootingDisplayImage& image);
  // Any thread.
  std::optional<ShootingFileStamp> currentOriginalStamp(const std::string& path, bool bypass);
  // The stamp memory's answer for the path when it was taken less than 2 s ago; never reads the disk.
  std::optional<ShootingFileStamp> cachedStamp(const std::string& path) const;
  void rememberLargePreview(const std::string& id, ShootingDisplayImage image, std::int64_t width,
                            std::int64_t height, std::int64_t bytes, int orientation,
                            const std::string& identity);
  void applyLargePreview(const std::string& id, const std::filesystem::path& url);
  void publishWorkingFitPreview(const std::string& photoID, const std::filesystem::path& url,
                                const ImageBitmapRef& image, std::int64_t metaWidth, std::int64_t metaHeight,
                                std::int64_t bytes, int orientation, std::int64_t ticket);
  ImageBitmapRef viewerFullFrameCGImage(const std::string& photoID, const std::string& editToken) const;
  ImageBitmapRef previewCGImage() const;

  // ---- Prefetch and memory pressure ----
  void pumpPreviewPrefetch();
  void pumpFitPrefetch();
  std::vector<ShootingDisplayImage> demotePreviewCacheNatives(const std::optional<std::string>& except);
  // Starts the model's memory-pressure watch (once); `options` choose what it reads.
  void installMemoryPressureWatch(MemoryPressureSource::Options options = {});
  // The installed watch (`memoryPressureSource`), or null.
  MemoryPressureSource* memoryPressureSource() const { return memoryPressureSource_.get(); }
  // The watch's handler; tests and the watch deliver events through it.
  void handleMemoryPressure(const MemoryPressureEvent& event);
  void reevaluateFitPrefetchPressure(const std::string& reason);
  void applySoftResourceBudgetIfNeeded(const std::optional<std::string>& protectPhotoID);
  struct LaneOccupancy {
    bool fit = false;
    bool background = false;
  };
  LaneOccupancy fitPrefetchLaneOccupancy() const;
  // Any thread; blocking.
  std::optional<FitPrefetchResult> developRawFitPrefetch(const FitPrefetchJob& job,
                                                         const std::function<bool()>& isCancelled);
  std::optional<FitPrefetchResult> developRenderedFitPrefetch(const std::filesystem::path& url,
                                                              const std::string& photoID,
                                                              const FitPrefetchJobInputs& inputs,
                                                              const std::function<bool()>& isCancelled);

  // ---- RAW upgrade, native detail and inspection ----
  std::optional<ShootingRawRenderRequest> rawViewerRequest(const std::filesystem::path& url,
                                                           const std::string& photoID,
                                                           ShootingViewerIntent intent);
  std::optional<ShootingRawRenderRequest> rawCompareRequest(const std::filesystem::path& url,
                                                            const std::string& photoID);
  // The RAW white balance the photo develops with: for the viewer's own develop (`viewerDevelop`) the
  // shooting-wide preview where it applies; else, and for every other develop, the photo's own or the
  // shooting's stored balance.
  ShootingWhiteBalance rawWhiteBalance(const std::string& photoID, bool viewerDevelop = true) const;
  // The decoder cannot read the file: it keeps its embedded preview, with a one-line notice.
  void showEmbeddedPreviewOnly(const std::string& photoID, const std::filesystem::path& url);
  void beginNativeViewerWork(const std::string& photoID, std::int64_t ticket);
  void failNativeViewer(const std::string& photoID, const std::filesystem::path& url, std::int64_t ticket);
  // Any thread; answers (queued, running). The fit upgrade counts its jobs: +1 queued when submitted,
  // then −1 queued and +1 running when it develops (or −1 queued when dropped), −1 running when done.
  std::pair<int, int> noteViewerRaw(int queuedDelta, int runningDelta);
  // Any thread (continues on the main queue).
  void clearStickyIdleBusyFlagsIfNeeded();
  void ensureNativeDetailForZoomDemand(double magnification, double backingScale,
                                       double documentLongEdgePoints, bool forceHundredPercent);
  void ensureNativeDetailForCurrentZoom(ShootingZoomKind kind, double backingScale = 2);
  ImageBitmapRef cachedDevelopedFullFrame(const std::string& photoID, const std::filesystem::path& url);
  void scheduleViewerRawUpgrade(const std::string& photoID, const std::filesystem::path& url,
                                std::int64_t generation, const std::string& source,
                                ShootingViewerIntent intent);
  void noteViewerLoadAbandoned(const std::string& photoID, std::int64_t ticket, const std::string& reason);
  void adoptInspectionNative(const ImageBitmapRef& rendered, const std::string& identity,
                             std::int64_t generation, std::int64_t revision, const std::string& key,
                             const std::filesystem::path& url, const std::string& cacheNote);
  void clearInspectionBusyKeepingFitIfPossible(const std::string& reason);
  void cancelNativeRawBackgroundPrepare(const std::string& reason);
  void ensureInspectionPreview(bool bypassCache, ShootingNativeRawTrigger trigger);
  bool inspectionPreviewMatchesSelection() const;
  // Whether the final large preview of the photo already shows the original of `url` at native detail
  // (isNativeResolution of its source bitmap against the file's upright long edge).
  bool largePreviewIsNative(const std::string& photoID, const std::filesystem::path& url) const;
  // Folds one event about (photo, generation, revision) into `nativeRawStatus`.
  void noteNativeRaw(const ShootingNativeRawDebugStatusReducer::Event& event, const std::string& photoID,
                     std::int64_t generation, std::int64_t revision);
  // Starts tracking the photo for the current selection generation and edit revision; a RAW photo
  // without a native image waits the background delay, then the background rule decides.
  void trackNativeRaw(const std::string& photoID, const std::filesystem::path& url);
  // Starts the native develop when the background rule allows it, and otherwise ends the wait.
  void decideNativeRawBackground(const std::string& photoID, std::int64_t generation, std::int64_t revision);

  // ---- Cache reset ----
  void clearViewerBitmapCaches(const std::string& reason);
  // One photo's entries, for edits and removal that change or end its picture. The previewCache
  // entry's lease ends and its bitmap is released on a later turn.
  void dropPreviewCache(const std::string& photoID);
  // The fit display cache entries, fitPrefetchAttempted keys ("<id>|...") and previewCache entry.
  void removeFitAndPreviewEntries(const std::string& photoID);
  // previewCache, viewerJPEGRAM and viewerJPEGOrder entries.
  void removeViewerBitmaps(const std::string& photoID);
  void setLargePreviewIsFinal(bool isFinal) { largePreviewIsFinal_ = isFinal; }

  // ---- Compare ----
  void setCompareRetainPhotoIDs(const std::set<std::string>& ids);
  std::optional<std::pair<ShootingDisplayImage, std::string>> compareCachedDisplay(
      const std::string& photoID);
  std::optional<ShootingDisplayImage> comparePlaceholderDisplay(const std::string& photoID);
  using CompareCompletion = std::function<void(std::int64_t ticket, const std::string& photoID,
                                               const std::optional<ShootingDisplayImage>& image,
                                               const std::string& revision, ShootingCompareDisplayTier tier)>;
  void requestCompareDisplay(const std::string& photoID, const std::string& path, std::int64_t ticket,
                             CompareCompletion completion);

  // ---- Playback, versions and other resources ----
  void notePlaybackOccupiesVideo(bool occupies, const std::optional<std::string>& photoID);
  // Sent on the main queue each time the playback starts or stops occupying a photo (or moves to
  // another one), after the occupancy changed.
  Signal<> playbackOccupancyChanged;
  // `stopPlayback`'s half: occupancy off.
  void stopPlayback() { notePlaybackOccupiesVideo(false, std::nullopt); }
  // Any thread.
  bool playbackOccupies(const std::string& photoID) const;
  // Whether playback occupies a video and which photo plays, read together. Any thread.
  std::pair<bool, std::optional<std::string>> playbackOccupancy() const {
    const std::lock_guard lock(playbackLock_);
    return {playbackOccupiesVideo_, playbackPhotoID_};
  }
  std::optional<std::filesystem::path> playbackResource(const std::string& id);
  // Blocking; any thread.
  std::optional<LoadedLargePreview> loadVideoPosterPreview(const std::filesystem::path& url,
                                                           const std::string& photoID);
  bool isDisplayingOriginalVersion(const std::string& photoID) const;
  std::optional<std::string> resolvedVersionDisplayPath(const std::string& photoID,
                                                        const std::string& fallbackPath) const;
  std::string viewerEditToken(const std::string& id) const { return currentViewerEditToken(id); }
  std::string currentViewerEditToken(const std::string& photoID) const;
  std::string viewerEditTokenIgnoringDevelopDraft(const std::string& photoID) const;
  // The draft when it belongs to the photo, else the stored settings, else the identity.
  ShootingDevelopSettings developSettings(const std::string& photoID) const;
  void scheduleCameraMetadataHydration(const std::string& photoID, const std::string& path);
  ImageBitmapRef convertExportPreviewThumbnail(const std::string& photoID);

  // ---- State, read on the main thread (the model's fields of the same names) ----
  const std::string& largePreviewToken() const { return largePreviewToken_; }
  bool largePreviewIsFinal() const { return largePreviewIsFinal_; }
  const std::map<std::string, PreviewCacheEntry>& previewCache() const { return previewCache_; }
  const std::map<std::string, std::shared_ptr<ShootingImageResourceLeaseToken>>& previewCacheLeases() const {
    return previewCacheLeases_;
  }
  std::int64_t viewerSelectionGeneration() const { return viewerSelectionGeneration_.load(); }
  std::int64_t fitPrefetchGeneration() const { return fitPrefetchGeneration_.load(); }
  const ShootingViewerWork& viewerWork() const { return viewerWork_; }
  std::int64_t viewerRawTicket() const { return viewerRawTicketBox_.value(); }
  const ShootingPreviewScheduler& previewFocus() const { return previewFocus_; }
  const std::set<std::string>& previewPrefetchAttempted() const { return previewPrefetchAttempted_; }
  bool previewPrefetchInflight() const { return previewPrefetchInflight_; }
  const std::set<std::string>& fitPrefetchInflightIDs() const { return fitPrefetchInflightIDs_; }
  const std::set<std::string>& fitPrefetchAttempted() const { return fitPrefetchAttempted_; }
  const std::optional<ShootingFitPrefetchStride>& fitPrefetchStride() const { return fitPrefetchStride_; }
  bool fitPrefetchPausedForPressure() const { return fitPrefetchPausedForPressure_.load(); }
  bool fitPrefetchPressureWasCritical() const { return fitPrefetchPressureWasCritical_; }
  const std::set<std::string>& compareRetainPhotoIDs() const { return compareRetainPhotoIDs_; }
  const std::map<std::string, ViewerJPEGEntry>& viewerJPEGRAM() const { return viewerJPEGRAM_; }
  const std::vector<std::string>& viewerJPEGOrder() const { return viewerJPEGOrder_; }
  const std::optional<std::string>& inspectionIdentity() const { return inspectionIdentity_; }
  const std::optional<std::string>& inspectionInFlightKey() const { return inspectionInFlightKey_; }
  bool nativeZoomDemandActive() const { return nativeZoomDemandActive_; }
  const std::set<std::string>& cameraMetadataHydratedIDs() const { return cameraMetadataHydratedIDs_; }
  // Empties `cameraMetadataHydratedIDs` (a session begins, a history or review is opened or left).
  void resetCameraMetadataHydration() { cameraMetadataHydratedIDs_.clear(); }

 private:
  explicit ShootingWorkspaceViewer(Providers providers);

  // Compare panes: a still (or a RAW's embedded preview) through the preview queue, a RAW developed at
  // the fit size on a render thread of its own; each answers only while its ticket is the pane's latest.
  void requestCompareStill(const std::string& photoID, const std::filesystem::path& url, std::int64_t ticket,
                           std::int64_t workspace, CompareCompletion completion);
  void requestCompareRaw(const std::string& photoID, const std::filesystem::path& url,
                         const ShootingRawRenderRequest& request, std::int64_t ticket, std::int64_t workspace,
                         CompareCompletion completion);
  bool compareTicketCurrent(const std::string& photoID, std::int64_t ticket, std::int64_t workspace) const;

  // Host reads.
  const std::vector<ShootingFilmstripItem>& items() const;
  const ShootingFilmstripItem* item(const std::string& id) const;
  std::vector<std::string> visibleIDs() const;
  std::optional<std::string> selected() const;
  std::optional<UUID> sessionForLoads() const;
  std::int64_t workspaceGeneration() const;
  std::int64_t whiteBalanceRevision() const;
  bool hasDevelopDraft(const std::string& id) const;
  bool whiteBalanceDraft() const;
  bool shootingPreviewActive() const;
  bool shootingPreviewApplies(const std::string& id) const;
  void log(const std::string& line) const;

  void publishLargePreview(std::optional<ShootingDisplayImage> image);
  std::string largePreviewTokenLocked() const;
  void setLargePreviewToken(const std::string& token);
  std::string fileIdentity(const std::string& photoID, const std::string& path);
  std::set<std::string> protectedPhotoIDs() const;
  std::vector<std::string> fitWindow(const std::string& selectedID) const;
  void endLease(const std::string& id);
  void dropPreviewCacheEntry(const std::string& id, std::vector<ShootingDisplayImage>& release);
  void pausePrefetchForPressure(bool critical);
  void completeFitPrefetch(const FitPrefetchJob& job, std::optional<FitPrefetchResult> result);
  void deliverLargePreview(const std::string& id, const std::filesystem::path& url, std::int64_t generation,
                           std::int64_t workspace, std::optional<LoadedLargePreview> loaded);
  void loadSelectionJPEG(const std::string& photoID, const std::filesystem::path& url,
                         const std::optional<std::string>& developedKey, std::int64_t generation,
                         std::int64_t ticket);
  void publishInspection(const std::string& id, ShootingDisplayImage image);
  static ShootingDisplayImage displayFromLoaded(const LoadedLargePreview& loaded);

  const std::shared_ptr<ShootingViewerModelHost> model_;
  const std::shared_ptr<ShootingViewerEditsHost> edits_;
  const std::shared_ptr<ShootingViewerThumbnailsHost> thumbnails_;
  const std::shared_ptr<ShootingViewerRemovalHost> removal_;
  DispatchQueue previewQueue_;
  DispatchQueue viewerPreviewQueue_;
  DispatchQueue inspectionQueue_;

  std::atomic<std::int64_t> viewerSelectionGeneration_{0};
  std::optional<std::string> previousSelectedPhotoIDForResourceRelease_;
  mutable std::mutex largePreviewTokenLock_;  // background loads read the token for an early exit
  std::string largePreviewToken_;
  bool largePreviewIsFinal_ = false;
  std::map<std::string, PreviewCacheEntry> previewCache_;
  std::map<std::string, std::shared_ptr<ShootingImageResourceLeaseToken>> previewCacheLeases_;
  std::map<std::string, ViewerJPEGEntry> viewerJPEGRAM_;
  std::vector<std::string> viewerJPEGOrder_;
  ShootingViewerWork viewerWork_;
  std::set<std::int64_t> viewerLoadRecoveryTickets_;
  ShootingViewerRawTicket viewerRawTicketBox_;
  mutable std::mutex stampLock_;
  ShootingStampMemory stampMemory_;  // guarded by stampLock_, on the main queue's clock
  std::optional<std::pair<std::string, ImageBitmapRef>> developPreviewBase_;

  ShootingPreviewScheduler previewFocus_;
  std::set<std::string> previewPrefetchAttempted_;
  bool previewPrefetchInflight_ = false;
  std::set<std::string> fitPrefetchInflightIDs_;
  std::map<std::string, ShootingRawDevelopPriority> fitPrefetchInflightPriority_;
  std::atomic<std::int64_t> fitPrefetchGeneration_{0};
  std::set<std::string> fitPrefetchAttempted_;
  std::optional<ShootingFitPrefetchStride> fitPrefetchStride_;
  std::atomic<bool> fitPrefetchPausedForPressure_{false};
  std::optional<DispatchQueue::Clock::time_point> fitPrefetchPressurePausedAt_;
  bool fitPrefetchPressureWasCritical_ = false;
  DispatchWorkItem fitPrefetchPressureResumeWork_;
  std::unique_ptr<MemoryPressureSource> memoryPressureSource_;

  std::set<std::string> compareRetainPhotoIDs_;
  std::map<std::string, std::int64_t> compareDisplayTickets_;
  // Each pane's latest ticket as its RAW render thread reads it for its cancel test (main queue writes).
  std::map<std::string, std::shared_ptr<std::atomic<std::int64_t>>> compareRawTickets_;

  std::optional<std::string> inspectionIdentity_;
  std::optional<std::string> inspectionEditToken_;
  std::optional<std::string> inspectionInFlightKey_;
  // Paths of RAW files the decoder refused; they show their embedded preview.
  std::set<std::string> rawUndevelopable_;
  std::optional<std::string> viewerNativeInFlightKey_;
  bool nativeZoomDemandActive_ = false;
  std::string nativeZoomDemandRenderKey_;
  std::optional<ShootingNativeRawTrigger> nativeRawActiveTrigger_;
  std::optional<DispatchQueue::Clock::time_point> nativeRawDevelopStartedAt_;
  // The background decision due after a RAW photo's start delay; replaced with each photo tracked.
  DispatchWorkItem nativeRawBackgroundWork_;
  mutable std::mutex viewerRawActivity_;
  int viewerRawQueued_ = 0;
  int viewerRawRunning_ = 0;

  mutable std::mutex playbackLock_;
  bool playbackOccupiesVideo_ = false;
  std::optional<std::string> playbackPhotoID_;
  std::set<std::string> cameraMetadataHydratedIDs_;
};

}  // namespace kelmora
