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
#include <unordered_map>
#include <utility>
#include <vector>

#include "Mac/Filmstrip/FilmstripBitmapCache.hpp"
#include "Mac/Filmstrip/FilmstripBitmapHandlerTable.hpp"
#include "Mac/Filmstrip/FilmstripThumbScheduler.hpp"
#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/Filmstrip/ShootingThumbFlight.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingRawRenderRequest.hpp"
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Viewer/ShootingFileStamp.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

// The filmstrip thumbnails of the shooting workspace: cells register a handler per photo and receive
// every bitmap for it through that handler; requests are joined by flight, decoded at most two at a time
// off the main thread from the cheapest source (developed thumbnail, library disk cache, persistent
// thumbnail, the original), staged and published to the cells and the bitmap cache in one batch per
// 16 ms; a window around the visible rows decides which photos are wanted; cropped photos get a baked
// thumbnail of 512 pixels. One object per workspace model, which owns it.
//
// Threads: every public member runs on the main queue. Decodes run on the scheduler's concurrent queue
// and bakes on the host's preview queue; what they read of the model is either an atomic generation of
// this component or was copied when the work was issued, and every result returns to the main queue,
// where it is dropped when its thumbnail or bake generation moved on. Asynchronous work holds the
// component weakly. The host's members are called on the main queue unless their comment says "any
// thread". Made with `make`.
class ShootingWorkspaceThumbnails : public std::enable_shared_from_this<ShootingWorkspaceThumbnails> {
 public:
  using Image = ShootingDisplayImage;

  // What the component asks of the workspace: each member one fact or one action, named after the
  // model, viewer or edits field or member it stands for. The assembly's ThumbnailsHost implements it over
  // the model and the other components; tests implement it over plain containers. Members without a
  // body here are required; the others read as their body says when a host leaves them out.
  class Host {
   public:
    virtual ~Host() = default;

    // ---- the model ----
    // filmstripItems: the item of a photo ID, if any.
    virtual std::optional<ShootingFilmstripItem> filmstripItem(const std::string& photoID) = 0;
    // filmstripItems: one change of one item, published as its own change of the array.
    virtual void updateFilmstripItem(const std::string& photoID,
                                     const std::function<void(ShootingFilmstripItem&)>& change) = 0;
    // filmstripItems: `change` offered every item, published as one change of the array when any call
    // answered true. False when the host cannot; the caller then changes each item on its own.
    virtual bool updateFilmstripItems(const std::function<bool(ShootingFilmstripItem&)>& change) = 0;
    // filmstripItems: every photo's path by its ID, read in one pass (asking filmstripItem for each of
    // 10,000 photos walks the array each time).
    virtual std::unordered_map<std::string, std::string> filmstripPaths() = 0;
    // visibleFilmstripLayout: the photo IDs shown, in display order.
    virtual std::vector<std::string> visibleFilmstripIDs() = 0;
    virtual std::optional<std::string> selectedPhotoID() = 0;
    virtual int viewportFirst() = 0;
    virtual int viewportCount() = 0;
    // reviewingLiveSessionID, else the id of session.
    virtual std::optional<UUID> currentSessionID() = 0;
    virtual std::int64_t workspaceGeneration() = 0;
    // LiveShootingStore.root: the active library package.
    virtual std::filesystem::path libraryRoot() = 0;
    // ShootingPhotoEdits::developSettings of the photo in reviewingLiveSessionID (none without a review).
    virtual std::optional<ShootingDevelopSettings> storedDevelopSettings(const std::string& photoID) = 0;
    // ShootingPhotoEdits::renderedCorrection of a photo and its file name.
    virtual std::optional<ShootingRenderedWhiteBalance> renderedCorrection(const std::string& photoID,
                                                                           const std::string& filename) = 0;
    // photoFileExists(id, path): records a missing original or restores access to a moved folder.
    virtual bool photoFileExists(const std::string& photoID, const std::string& path) = 0;
    virtual void prioritizeWhiteBalanceThumbs(const std::vector<std::string>& orderedIDs) = 0;

    // ---- the edits ----
    // photoCrops: the crop of a photo, if any.
    virtual std::optional<PhotoCropGeometry> photoCrop(const std::string& photoID) = 0;
    // developDraft: the photo whose develop settings are being edited, with those settings.
    virtual std::optional<std::pair<std::string, ShootingDevelopSettings>> developDraft() = 0;
    // The white-balance thumbnail queue (whiteBalanceThumbState under whiteBalanceThumbLock):
    // whether its `outstanding` set holds the photo.
    virtual bool whiteBalanceThumbOutstanding(const std::string& photoID) = 0;
    // finishWhiteBalanceThumb(photoID, missing, failed) with no image, generation or ticket.
    virtual void finishWhiteBalanceThumb(const std::string& photoID, bool missing, bool failed) = 0;
    // whiteBalanceRevision: raised by every written white-balance change.
    virtual std::int64_t whiteBalanceRevision() = 0;
    virtual bool whiteBalanceThumbMissing(const std::string& photoID) = 0;
    virtual bool whiteBalanceThumbIsRaw(const std::string& photoID) = 0;
    // A staged thumbnail settles the photo's white-balance refresh: removes it from `outstanding` and
    // advances whiteBalanceProgress.
    virtual void settleWhiteBalanceThumb(const std::string& photoID) = 0;
    // whiteBalanceReloadIDs, taken and cleared.
    virtual std::optional<std::set<std::string>> takeWhiteBalanceReloadIDs() = 0;
    // Puts photos dropped from the decode queue back into the white-balance queue, kicks its drain and
    // re-prioritizes it for the ordered IDs.
    virtual void requeueWhiteBalanceThumbs(const std::vector<std::string>& dropped,
                                           const std::vector<std::string>& orderedIDs) = 0;

    // ---- the viewer ----
    // currentOriginalStamp(path, bypass): the file's stamp, reused from the stamp memory for 2 s unless
    // bypassing. Any thread.
    virtual std::optional<ShootingFileStamp> currentOriginalStamp(const std::filesystem::path& path,
                                                                  bool bypass) = 0;
    // stampMemory's cached(path, now) under its lock: never touches the disk.
    virtual std::optional<ShootingFileStamp> cachedStamp(const std::string& path) = 0;
    // playbackOccupiesVideo and playbackPhotoID, read together under playbackLock. Any thread.
    virtual std::pair<bool, std::optional<std::string>> playbackOccupancy() = 0;
    virtual bool largePreviewIsFinal() = 0;
    virtual std::string largePreviewToken() = 0;
    // largePreview: whether one is published, and publishing one.
    virtual bool hasLargePreview() = 0;
    virtual void setLargePreview(const Image& image) = 0;
    virtual ShootingPreviewTier viewerPreviewTier() = 0;
    // rawPreviewNotice = the localized "shooting.wb.rawFailed": the open RAW photo could not be developed.
    virtual void showRawDevelopFailedNotice() = 0;
    // The model's "ICBG" log line.
    virtual void icbg(const std::string& line) = 0;
    virtual void setViewerPreviewTier(ShootingPreviewTier tier) = 0;
    // currentViewerEditToken of a photo.
    virtual std::string currentViewerEditToken(const std::string& photoID) = 0;
    // viewerFullFrameCGImage(photoID, editToken): the viewer's full-frame bitmap for that token, if any.
    virtual ImageBitmapRef viewerFullFrameImage(const std::string& photoID, const std::string& editToken) = 0;
    // The keys of the viewer's fit-display and native-inspection RAW renders of a photo (rawViewerRequest's
    // cacheKey for the file identity), in that order; none for a file the viewer does not develop.
    virtual std::vector<std::string> viewerRawRenderKeys(const std::string& photoID,
                                                         const std::filesystem::path& file) = 0;
    // cachedDevelopedFullFrame(photoID, url): the viewer's developed RAW frame in the develop cache, if any.
    virtual ImageBitmapRef cachedDevelopedFullFrame(const std::string& photoID,
                                                    const std::filesystem::path& file) = 0;
    // previewCache: the viewer's cached large preview of a photo, if any.
    virtual std::optional<Image> previewCacheImage(const std::string& photoID) = 0;
    // previewQueue: the model's serial utility queue ".mac.usb-preview".
    virtual DispatchQueue previewQueue() = 0;
    // The viewer's background work a RAW prewarm pass waits for: fitPrefetchInflightIDs' count, and
    // whether nothing interactive holds the viewer (no whiteBalanceDraft, no nativeZoomDemandActive, no
    // pressure pause, no interactive fit demand, a tier that is not loading).
    virtual int fitPrefetchInFlightCount() = 0;
    virtual bool viewerAllowsBackgroundWork() = 0;

    // ShootingRawDevelopment.corrected: the bitmap with a rendered white-balance shift and develop
    // settings applied; none leaves the input as it is. Any thread.
    // The RAW white balance the photo's thumbnails develop with: the stored one, never a previewed
    // shooting balance (the viewer's rule for a develop other than its own).
    virtual ShootingWhiteBalance rawWhiteBalance(const std::string& photoID) = 0;
    virtual ImageBitmapRef correctedRendered(const ImageBitmapRef& image,
                                             const ShootingRenderedWhiteBalance& balance,
                                             const std::string& fileIdentity,
                                             const std::optional<ShootingDevelopSettings>& develop) = 0;
  };

  // `host` must not be null.
  static std::shared_ptr<ShootingWorkspaceThumbnails> make(std::shared_ptr<Host> host);
  explicit ShootingWorkspaceThumbnails(std::shared_ptr<Host> host);
  ~ShootingWorkspaceThumbnails();
  ShootingWorkspaceThumbnails(const ShootingWorkspaceThumbnails&) = delete;
  ShootingWorkspaceThumbnails& operator=(const ShootingWorkspaceThumbnails&) = delete;

  // The shared placeholder of new items: 72 x 72 points of black at 12 % opacity, marked as placeholder.
  static const Image& placeholderThumb();

  // Cells. Registers the cell's delivery for the photo (replacing an earlier one), supplies a cached
  // bitmap at once or asks for one, and returns the cell's token.
  UUID observeFilmstripBitmap(const std::string& photoID, std::function<void(const Image&)> deliver);
  // A cell going away: drops the photo's handler only when `token` still owns it.
  FilmstripBitmapHandlerRemoval removeFilmstripBitmapHandler(const std::string& photoID, const UUID& token);
  void ensureThumbnailAvailable(const std::string& photoID);

  // Requests and results.
  void requestThumbnail(const std::string& photoID, const std::filesystem::path& original, bool urgent,
                        std::int64_t generation, bool bypass,
                        const std::optional<std::set<std::string>>& reloadOnly = std::nullopt);
  void stageThumbnail(const std::string& photoID, const Image& image, std::int64_t generation,
                      bool settlesWhiteBalance);
  void noteThumbnailFailed(const std::string& photoID, std::int64_t generation);
  void flushThumbnails();

  // The window and warm-up. A reconcile runs 0.05 s later unless a delay is given; a pending one is
  // replaced.
  void scheduleThumbReconcile();
  void scheduleThumbReconcile(DispatchQueue::Clock::duration delay);
  // What the reconcile asks of one photo: its bitmap is in the cache; the scheduler has it queued; the
  // scheduler is decoding it (each read under the scheduler's lock).
  bool bitmapCached(const std::string& photoID) const { return bitmapCache_.contains(photoID); }
  bool thumbQueued(const std::string& photoID) const;
  bool thumbInFlight(const std::string& photoID) const;
  void reconcileThumbnailWindow();
  void scheduleColdFilmstripThumbWarmup(int limit);
  bool stageOpenViewerFilmstripThumb(const std::string& photoID);

  // Pixel metadata of items.
  void scheduleFilmstripPixelMetaHydration(
      const std::vector<std::pair<std::string, std::filesystem::path>>& files);
  void hydrateFilmstripPixelMetaIfNeeded(const std::string& photoID, const std::filesystem::path& file);
  // Fills what the item lacks: pixel size and orientation, byte count, and a video's duration (a record
  // made without one would show its transport at 00:00 until the player reads the file).
  void applyFilmstripPixelMeta(const std::string& photoID, const ShootingImageMeta& meta);

  // Cropped and developed thumbnails.
  void scheduleCroppedFilmstripThumb(const std::string& photoID);
  // The one key of developed filmstrip thumbnails: rendered, RAW or portable, ending in the crop part.
  std::string filmstripDevelopedRenderKey(const std::string& photoID, const std::filesystem::path& file,
                                          const std::string& cropToken);
  ShootingDevelopSettings developSettings(const std::string& photoID) const;

  // RAW thumbnails: a cell shows the embedded preview first, then its developed thumbnail (from the
  // memory cache, the shooting's developed-thumbnail cache, else developed on a render thread of its own).
  // Upgrades queue and run one at a time, visible photos first; one whose settings changed while it ran
  // shows and writes nothing; a failed one says so under the open photo and in the log. Either way the
  // photo's white-balance refresh is closed as failed.
  std::optional<ShootingRawRenderRequest> rawThumbRequest(const std::filesystem::path& file,
                                                          const std::string& photoID) const;
  void upgradeFilmstripRaw(const std::string& photoID, const std::filesystem::path& file,
                           std::int64_t generation);
  void scheduleRawThumbPrewarm(double afterSeconds);
  // The armed prewarm pump: passes start only through its gate; a closed gate tries again in 1 s. A
  // pass, on a render thread of its own, confirms developed thumbnails on disk by their tokens and
  // develops the first RAW photo around the visible window that has none.
  void pumpRawThumbPrewarm();
  struct RawPrewarmDeveloped {
    std::string photoID;
    std::string renderKey;
    ImageBitmapRef image;  // none when the develop failed or was cancelled
  };
  // Main queue: records what a pass confirmed or developed, shows a developed cell that still shows its
  // embedded preview, and arms the next pump.
  void finishRawThumbPrewarmPass(std::int64_t generation,
                                 const std::vector<std::pair<std::string, std::string>>& checked,
                                 const std::optional<RawPrewarmDeveloped>& developed);
  bool rawPrewarmArmed() const { return static_cast<bool>(rawPrewarmWork_); }
  // No photo selected, or the viewer shows more than a thumbnail stand-in, and no video of the selected
  // photo plays.
  bool rawPrewarmViewerReady() const;
  const std::set<std::string>& rawThumbDevelopingIDs() const { return rawThumbDevelopingIDs_; }

  // Presenting a completed shooting or a live history starts the thumbnail state afresh, in one step.
  void resetForPresentation();
  // Clearing the viewer's bitmap caches ends a running cold warm-up.
  void endColdWarmup();

  // The one thumbnail generation of the workspace: a result requested under an older one is dropped.
  std::int64_t thumbGeneration() const { return thumbGeneration_.load(); }
  // A refresh that makes every running decode stale (white-balance runs): returns the new generation.
  // Cells still waiting for an overtaken decode are asked for again under it.
  std::int64_t advanceThumbGeneration();
  std::int64_t cropFilmstripBakeGeneration() const { return cropFilmstripBakeGeneration_.load(); }
  FilmstripBitmapCache& bitmapCache() { return bitmapCache_; }
  const std::set<std::string>& desiredThumbIDs() const { return desiredThumbIDs_; }
  // The photo is wanted afresh at the next reconcile (its pictures were forgotten).
  void forgetDesiredThumb(const std::string& photoID) { desiredThumbIDs_.erase(photoID); }
  const std::set<std::string>& coldThumbWarmIDs() const { return coldThumbWarmIDs_; }
  const MissingOriginalGate& missingOriginals() const { return missingOriginals_; }
  MissingOriginalGate& missingOriginals() { return missingOriginals_; }
  // The selection tests a photo's file afresh (its path leaves the gate).
  void forgetMissingOriginal(const std::string& path) { missingOriginals_.notePresent(path); }
  void noteMissingOriginal(const std::string& path) { missingOriginals_.noteMissing(path); }
  FilmstripThumbScheduler& thumbScheduler();

  // Defined with the component's sources.
  struct DecodeContext;
  struct RenderedKeyParts;

 private:
  std::optional<Image> loadFilmstripImage(const std::string& photoID, const std::filesystem::path& original,
                                          const std::optional<std::filesystem::path>& persistent, bool bypass,
                                          std::int64_t generation);
  // The photo's decode context as last set, or an empty one. Takes decodeContextsLock_.
  std::shared_ptr<const DecodeContext> decodeContextOf(const std::string& photoID) const;
  // A cropped photo's baked thumbnail from the developed cache; none when it is not on disk.
  std::optional<Image> loadCropBakedImage(const std::string& photoID, const std::filesystem::path& original,
                                          const DecodeContext& context);
  // A rendered photo's thumbnail with its white balance and develop settings, from or into the developed
  // cache.
  std::optional<Image> loadRenderedFilmstripImage(const std::string& photoID,
                                                  const std::filesystem::path& original,
                                                  const DecodeContext& context, bool bypass);
  void completeDecode(const std::string& photoID, const std::optional<Image>& image, std::int64_t generation);
  bool finishThumbFlight(const std::string& photoID);
  UUID flightSessionID() const;
  RenderedKeyParts renderedKeyParts(const std::string& photoID, const std::filesystem::path& file) const;
  // What a bake of a RAW photo reads of the viewer and the edits, copied on the main queue when it is
  // scheduled: the viewer's fit and native render keys, the photo's developed full frame (uncropped),
  // and the render request of the crop's source size (cropped).
  struct RawCropSource {
    std::string identity;
    std::vector<std::string> viewerKeys;
    ImageBitmapRef developedFullFrame;
    std::optional<ShootingRawRenderRequest> request;
  };
  std::optional<Image> renderCroppedFilmstripThumb(const std::string& photoID,
                                                   const std::filesystem::path& file,
                                                   const std::optional<PhotoCropGeometry>& crop,
                                                   const std::string& renderKey,
                                                   const ImageBitmapRef& previewSource,
                                                   const RawCropSource& raw);
  ImageBitmapRef cropThumbSourceImage(const std::string& photoID, const std::filesystem::path& file,
                                      const PhotoCropGeometry& crop, const ImageBitmapRef& previewSource,
                                      const RawCropSource& raw) const;
  void deliver(const std::string& photoID, const Image& image);

  const std::shared_ptr<Host> host_;

  std::atomic<std::int64_t> thumbGeneration_{0};
  std::atomic<std::int64_t> cropFilmstripBakeGeneration_{0};
  ShootingThumbFlight thumbFlights_;
  std::map<std::string, Image> stagedThumbs_;
  std::vector<std::string> stagedThumbOrder_;
  DispatchWorkItem thumbFlush_;
  std::shared_ptr<FilmstripThumbScheduler> thumbScheduler_;
  FilmstripBitmapCache bitmapCache_;
  FilmstripBitmapHandlerTable bitmapHandlerOwnership_;
  std::map<std::string, FilmstripBitmapHandler> bitmapHandlers_;
  MissingOriginalGate missingOriginals_;

  // The photos of the latest opening's header batch until it lands (main queue); the batch count
  // tells a landing batch whether it is still the latest.
  std::set<std::string> pixelMetaBatchIDs_;
  std::int64_t pixelMetaBatch_ = 0;

  std::set<std::string> desiredThumbIDs_;
  std::set<std::string> coldThumbWarmIDs_;
  std::int64_t coldThumbWarmGeneration_ = 0;
  DispatchWorkItem thumbReconcile_;

  // The upgrade lane: jobs wait here and run one at a time, the one nearest the visible window first.
  struct PendingRawThumbDevelop {
    std::string photoID;
    std::int64_t sequence = 0;
    std::function<void()> run;
  };
  struct RawThumbUpgrade;
  void pumpRawThumbDevelop();
  void finishRawThumbUpgrade(const RawThumbUpgrade& job, const ImageBitmapRef& image, bool fromDisk);
  std::set<std::string> rawThumbDevelopingIDs_;  // RAW thumbnails with an upgrade queued or running
  std::set<std::string> rawUpgradeInflight_;     // render key "|r" white-balance revision, per job
  std::vector<PendingRawThumbDevelop> rawThumbDevelopPending_;
  bool rawThumbDevelopRunning_ = false;
  std::int64_t rawThumbDevelopSequence_ = 0;
  DispatchWorkItem rawPrewarmWork_;
  std::int64_t rawPrewarmGeneration_ = -1;
  bool rawPrewarmPassInFlight_ = false;
  std::map<std::string, std::string> rawPrewarmDone_;  // photo ID -> render key confirmed this generation

  // What each queued decode reads of the model, copied on the main queue when it was requested.
  mutable std::mutex decodeContextsLock_;
  std::map<std::string, std::shared_ptr<const DecodeContext>> decodeContexts_;  // guarded by the lock
};

}  // namespace kelmora
