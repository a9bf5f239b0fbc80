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

#include "Mac/Filmstrip/FilmstripBitmapCache.hpp"
#include "Mac/Filmstrip/FilmstripBitmapHandlerTable.hpp"
#include "Mac/Filmstrip/FilmstripThumbScheduler.hpp"
#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/Filmstrip/ShootingThumbFlight.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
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

  // What the component needs of the workspace model: each member one fact or one action, named after
  // the model field or member it stands for.
  struct Host {
    // filmstripItems: the item of a photo ID, if any.
    std::function<std::optional<ShootingFilmstripItem>(const std::string& photoID)> filmstripItem;
    // filmstripItems: one change of one item, published as its own change of the array.
    std::function<void(const std::string& photoID, const std::function<void(ShootingFilmstripItem&)>& change)>
        updateFilmstripItem;
    // visibleFilmstripLayout: the photo IDs shown, in display order.
    std::function<std::vector<std::string>()> visibleFilmstripIDs;
    std::function<std::optional<std::string>()> selectedPhotoID;
    std::function<int()> viewportFirst;
    std::function<int()> viewportCount;
    // reviewingLiveSessionID, else the id of session.
    std::function<std::optional<UUID>()> currentSessionID;
    std::function<std::int64_t()> workspaceGeneration;
    // LiveShootingStore.root: the active library package.
    std::function<std::filesystem::path()> libraryRoot;
    // photoCrops: the crop of a photo, if any.
    std::function<std::optional<PhotoCropGeometry>(const std::string& photoID)> photoCrop;
    // developDraft: the photo whose develop settings are being edited, with those settings.
    std::function<std::optional<std::pair<std::string, ShootingDevelopSettings>>()> developDraft;
    // LiveShootingStore.developSettings of the photo in reviewingLiveSessionID (none without a review).
    std::function<std::optional<ShootingDevelopSettings>(const std::string& photoID)> storedDevelopSettings;
    // LiveShootingStore.renderedCorrection of a photo and its file name.
    std::function<std::optional<ShootingRenderedWhiteBalance>(const std::string& photoID,
                                                              const std::string& filename)>
        renderedCorrection;
    // ShootingRawDevelopment.corrected: the bitmap with a rendered white-balance shift and develop
    // settings applied (the input when nothing applies). Any thread.
    std::function<ImageBitmapRef(const ImageBitmapRef& image, const ShootingRenderedWhiteBalance& balance,
                                 const std::string& fileIdentity,
                                 const std::optional<ShootingDevelopSettings>& develop)>
        correctedRendered;
    // currentOriginalStamp(path, bypass): the file's stamp, reused from the stamp memory for 2 s unless
    // bypassing. Any thread.
    std::function<std::optional<ShootingFileStamp>(const std::filesystem::path& path, bool bypass)>
        currentOriginalStamp;
    // stampMemory's cached(path, now) under its lock: never touches the disk.
    std::function<std::optional<ShootingFileStamp>(const std::string& path)> cachedStamp;
    // photoFileExists(id, path): records a missing original or restores access to a moved folder.
    std::function<bool(const std::string& photoID, const std::string& path)> photoFileExists;
    // playbackOccupiesVideo and playbackPhotoID, read together under playbackLock. Any thread.
    std::function<std::pair<bool, std::optional<std::string>>()> playbackOccupancy;
    std::function<bool()> largePreviewIsFinal;
    std::function<std::string()> largePreviewToken;
    // largePreview: whether one is published, and publishing one.
    std::function<bool()> hasLargePreview;
    std::function<void(const Image& image)> setLargePreview;
    std::function<ShootingPreviewTier()> viewerPreviewTier;
    std::function<void(ShootingPreviewTier tier)> setViewerPreviewTier;
    // currentViewerEditToken of a photo.
    std::function<std::string(const std::string& photoID)> currentViewerEditToken;
    // viewerFullFrameCGImage(photoID, editToken): the viewer's full-frame bitmap for that token, if any.
    std::function<ImageBitmapRef(const std::string& photoID, const std::string& editToken)>
        viewerFullFrameImage;
    // previewCache: the viewer's cached large preview of a photo, if any.
    std::function<std::optional<Image>(const std::string& photoID)> previewCacheImage;
    // previewQueue: the model's serial utility queue ".mac.usb-preview".
    std::function<DispatchQueue()> previewQueue;
    // The white-balance thumbnail queue (whiteBalanceThumbState under whiteBalanceThumbLock):
    // whether its `outstanding` set holds the photo.
    std::function<bool(const std::string& photoID)> whiteBalanceThumbOutstanding;
    // finishWhiteBalanceThumb(photoID, missing) with no image, generation or ticket.
    std::function<void(const std::string& photoID, bool missing)> finishWhiteBalanceThumb;
    std::function<bool(const std::string& photoID)> whiteBalanceThumbMissing;
    std::function<bool(const std::string& photoID)> whiteBalanceThumbIsRaw;
    // A staged thumbnail settles the photo's white-balance refresh: removes it from `outstanding` and
    // advances whiteBalanceProgress.
    std::function<void(const std::string& photoID)> settleWhiteBalanceThumb;
    // whiteBalanceReloadIDs, taken and cleared.
    std::function<std::optional<std::set<std::string>>()> takeWhiteBalanceReloadIDs;
    // Puts photos dropped from the decode queue back into the white-balance queue, kicks its drain and
    // re-prioritizes it for the ordered IDs.
    std::function<void(const std::vector<std::string>& dropped, const std::vector<std::string>& orderedIDs)>
        requeueWhiteBalanceThumbs;
    std::function<void(const std::vector<std::string>& orderedIDs)> prioritizeWhiteBalanceThumbs;
    // The viewer's background work a RAW prewarm pass waits for: fitPrefetchInflightIDs' count, and
    // whether nothing interactive holds the viewer (no whiteBalanceDraft, no nativeZoomDemandActive, no
    // pressure pause, no interactive fit demand, a tier that is not loading). Unset: none, allowed.
    std::function<int()> fitPrefetchInFlightCount;
    std::function<bool()> viewerAllowsBackgroundWork;
  };

  static std::shared_ptr<ShootingWorkspaceThumbnails> make(Host host);
  explicit ShootingWorkspaceThumbnails(Host host);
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
  void applyFilmstripPixelMeta(const std::string& photoID, std::int64_t width, std::int64_t height,
                               int orientation, std::int64_t bytes);

  // Cropped and developed thumbnails.
  void scheduleCroppedFilmstripThumb(const std::string& photoID);
  // The one key of developed filmstrip thumbnails: rendered, RAW or portable, ending in the crop part.
  std::string filmstripDevelopedRenderKey(const std::string& photoID, const std::filesystem::path& file,
                                          const std::string& cropToken);
  ShootingDevelopSettings developSettings(const std::string& photoID) const;

  // RAW thumbnails. RAW development is not built: no request is made, RAW photos show the thumbnail
  // the decode finds (their embedded preview), and the lanes have nothing to run.
  std::optional<ShootingRawRenderRequest> rawThumbRequest(const std::filesystem::path& file,
                                                          const std::string& photoID) const;
  void upgradeFilmstripRaw(const std::string& photoID, const std::filesystem::path& file,
                           std::int64_t generation);
  void scheduleRawThumbPrewarm(double afterSeconds);
  // The armed prewarm pump: passes start only through its gate; a closed gate tries again in 1 s.
  void pumpRawThumbPrewarm();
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
  void completeDecode(const std::string& photoID, const std::optional<Image>& image, std::int64_t generation);
  bool finishThumbFlight(const std::string& photoID);
  UUID flightSessionID() const;
  RenderedKeyParts renderedKeyParts(const std::string& photoID, const std::filesystem::path& file) const;
  std::optional<Image> renderCroppedFilmstripThumb(const std::string& photoID,
                                                   const std::filesystem::path& file,
                                                   const std::optional<PhotoCropGeometry>& crop,
                                                   const std::string& renderKey,
                                                   const ImageBitmapRef& previewSource);
  ImageBitmapRef cropThumbSourceImage(const std::filesystem::path& file, const PhotoCropGeometry& crop,
                                      const ImageBitmapRef& previewSource) const;
  void deliver(const std::string& photoID, const Image& image);

  Host host_;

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

  std::set<std::string> desiredThumbIDs_;
  std::set<std::string> coldThumbWarmIDs_;
  std::int64_t coldThumbWarmGeneration_ = 0;
  DispatchWorkItem thumbReconcile_;

  std::set<std::string> rawThumbDevelopingIDs_;  // stays empty while RAW development is not built
  DispatchWorkItem rawPrewarmWork_;
  std::int64_t rawPrewarmGeneration_ = -1;
  bool rawPrewarmPassInFlight_ = false;                // no pass runs while RAW development is not built
  std::map<std::string, std::string> rawPrewarmDone_;  // photo ID -> render key confirmed this generation

  // What each queued decode reads of the model, copied on the main queue when it was requested.
  mutable std::mutex decodeContextsLock_;
  std::map<std::string, std::shared_ptr<const DecodeContext>> decodeContexts_;  // guarded by the lock
};

}  // namespace kelmora
