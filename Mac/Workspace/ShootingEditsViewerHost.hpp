#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

// What the workspace's edits component asks of the viewer: the facts of the picture on screen and the
// actions that replace or drop the viewer's bitmaps of an edited photo, each named after the viewer's
// field or member it stands for. Main queue, except `fileIdentity` (any thread).
class ShootingEditsViewerHost {
 public:
  virtual ~ShootingEditsViewerHost() = default;

  // Facts
  virtual std::string largePreviewToken() = 0;
  virtual std::optional<ShootingDisplayImage> largePreview() = 0;
  virtual std::string currentViewerEditToken(const std::string& photoID) = 0;
  // playbackOccupiesVideo && playbackPhotoID == photoID, read under playbackLock.
  virtual bool playbackOccupiesVideo(const std::string& photoID) = 0;
  virtual std::int64_t viewerSelectionGeneration() = 0;
  virtual bool nativeZoomDemandActive() = 0;
  virtual bool inspectionPreview() = 0;  // an inspection bitmap exists
  virtual std::optional<std::string> inspectionIdentity() = 0;
  // cacheIdentity of the photo and currentOriginalStamp of the path, else the photo ID. Any thread.
  virtual std::string fileIdentity(const std::string& photoID, const std::string& path) = 0;
  // isDisplayingOriginalVersion: false while a stored version of the photo is on screen.
  virtual bool isDisplayingOriginalVersion(const std::string& photoID) = 0;
  // The viewer's inspection queue, where depth files are read beside its other file reads.
  virtual DispatchQueue inspectionQueue() = 0;
  // viewerEditTokenIgnoringDevelopDraft of the photo; none: no fit display is looked up by it.
  virtual std::optional<std::string> viewerEditTokenIgnoringDevelopDraft(const std::string& photoID) = 0;
  // The viewer's undeveloped fit bitmap of the photo (developPreviewBase it armed), if any.
  virtual ImageBitmapRef viewerDevelopBase(const std::string& photoID) = 0;
  // Actions
  virtual void setLargePreview(std::optional<ShootingDisplayImage> image) = 0;
  virtual void setLargePreviewIsFinal(bool isFinal) = 0;
  virtual void setViewerPreviewTier(ShootingPreviewTier tier) = 0;
  virtual void setLoadingOriginalResolution(bool loading) = 0;
  virtual void queueLargePreview(const std::string& photoID, const std::string& path, bool bypassCache,
                                 bool forceReload) = 0;
  // The photo's fit display cache entries, fitPrefetchAttempted membership and previewCache entry
  // (lease ended, ledger accounts released with `reason`, bitmap released later).
  virtual void removeFitAndPreviewEntries(const std::string& photoID, std::string_view reason) = 0;
  virtual void removePreviewCacheEntry(const std::string& photoID) = 0;
  // previewCache, viewerJPEGRAM and viewerJPEGOrder entries of the photo.
  virtual void removeViewerBitmaps(const std::string& photoID) = 0;
  virtual void clearRawPreviewNotice() = 0;
  virtual void pumpFitPrefetch() = 0;
  // Drops the inspection bitmap with `reason` and requests a new one (cache bypassed, zoom trigger).
  virtual void reloadInspection(const std::string& photoID, std::string_view reason) = 0;
  virtual void clearInspectionPreview(const std::string& reason) = 0;
  // Every cached picture of the photo: large preview in memory, remembered stamp of `path`, persistent
  // thumbnail, filmstrip bitmap, desiredThumbIDs entry, preview and thumbnail disk cache entries.
  virtual void forgetCachedPictures(const std::string& photoID, const std::string& path) = 0;
};

}  // namespace kelmora
