#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/Viewer/ShootingViewerEditsHost.hpp"
#include "Mac/Viewer/ShootingViewerModelHost.hpp"
#include "Mac/Viewer/ShootingViewerRemovalHost.hpp"
#include "Mac/Viewer/ShootingViewerScreen.hpp"
#include "Mac/Viewer/ShootingViewerThumbnailsHost.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerTypes.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/Published.hpp"
#include "Platform/Observation/Signal.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingNativeRawDebugStatus.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"
#include "Shared/Viewer/ShootingFileStamp.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

class ShootingViewerCompare;
class ShootingViewerInspection;
class ShootingViewerLoad;
class ShootingViewerPhotoFacts;
class ShootingViewerPrefetch;
class ShootingViewerPreviewReader;

// The viewer's bitmaps for the shooting workspace model: what the viewer shows for the selected photo
// (the large preview and the native inspection bitmap), the remembered large previews with their leases
// and ledger records, the preview and fit prefetch around the selection, the memory-pressure steps that
// shed them, the compare panes' bitmaps, playback occupancy, versions and the viewer edit token.
//
// The viewer owns the selection step and the resets; its parts do the rest, each handed the screen
// (ShootingViewerScreen: what is shown, each value written by the part that owns it; the viewer's
// steps change a value through its owner) and the providers it reads: `load` (the large
// preview and the RAW fit develop), `prefetch` (the remembered previews, prefetch and memory pressure),
// `inspection` (native detail and the native RAW status), `compare` (the compare panes), with `facts`
// (edit tokens, develop settings, RAW requests) and `reader` (the blocking preview loads and file stamps).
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

  // The parts, for the workspace to call by name; each lives as long as the viewer.
  ShootingViewerLoad& load() const { return *load_; }
  ShootingViewerPrefetch& prefetch() const { return *prefetch_; }
  ShootingViewerInspection& inspection() const { return *inspection_; }
  ShootingViewerCompare& compare() const { return *compare_; }
  ShootingViewerPhotoFacts& facts() const { return *facts_; }
  ShootingViewerPreviewReader& reader() const { return *reader_; }

 private:
  // Declared first: the published values below refer into it, the parts are handed it.
  ShootingViewerScreen screen_;

 public:
  // Published viewer values (main thread), the screen's, for the workspace to read:
  // `inspectionPreview`, `nativeRawStatus` and `nativeRawMetrics` are the inspection's, the others the
  // load's. Every change goes through the part that owns the value (`load()`, `inspection()`), or through
  // `assign` for a write by name.
  const Published<std::optional<ShootingDisplayImage>>& largePreview = screen_.shown.largePreview_;
  const Published<std::optional<ShootingDisplayImage>>& inspectionPreview =
      screen_.inspection.inspectionPreview_;
  const Published<ShootingPreviewTier>& viewerPreviewTier = screen_.shown.viewerPreviewTier_;
  const Published<bool>& loadingOriginalResolution = screen_.shown.loadingOriginalResolution_;
  const Published<std::optional<std::filesystem::path>>& inspectedURL = screen_.shown.inspectedURL_;
  const Published<std::optional<std::string>>& rawPreviewNotice = screen_.shown.rawPreviewNotice_;
  const Published<int>& usbPreviewPending = screen_.shown.usbPreviewPending_;
  // The native RAW develop of the selected photo, for the footer's status line, and the work metrics
  // of its last scheduled develop (absent until one finished for the photo now tracked).
  const Published<ShootingNativeRawDebugSnapshot>& nativeRawStatus = screen_.inspection.nativeRawStatus_;
  const Published<std::optional<ShootingRawDevelopWorkMetrics>>& nativeRawMetrics =
      screen_.inspection.nativeRawMetrics_;
  // A write by name (the workspace's key paths), handed to the value's owner.
  void assign(const Published<std::optional<ShootingDisplayImage>>& value,
              std::optional<ShootingDisplayImage> image);
  void assign(const Published<ShootingPreviewTier>& value, ShootingPreviewTier tier);
  void assign(const Published<bool>& value, bool flag);
  void assign(const Published<std::optional<std::string>>& value, std::optional<std::string> text);
  void setViewerPreviewTier(ShootingPreviewTier tier);

  // The serial queues, for the model to share (`previewQueue` also runs the camera metadata reads).
  const DispatchQueue& previewQueue() const { return previewQueue_; }
  const DispatchQueue& viewerPreviewQueue() const { return viewerPreviewQueue_; }
  const DispatchQueue& inspectionQueue() const { return inspectionQueue_; }

  // ---- Selection ----
  void beginViewerSelection(const std::string& id, const std::string& path);
  void releaseShootingViewerResources(const std::string& reason);
  void clearInspectionPreview(const std::string& reason);
  bool cachedLargeMatches(const std::string& id, const std::string& path) const;

  // ---- Cache reset ----
  void clearViewerBitmapCaches(const std::string& reason);
  // One photo's entries, for edits and removal that change or end its picture. The previewCache
  // entry's lease ends and its bitmap is released on a later turn.
  void dropPreviewCache(const std::string& photoID);
  // The fit display cache entries, fitPrefetchAttempted keys ("<id>|...") and previewCache entry.
  void removeFitAndPreviewEntries(const std::string& photoID);
  // previewCache, viewerJPEGRAM and viewerJPEGOrder entries.
  void removeViewerBitmaps(const std::string& photoID);
  void setLargePreviewIsFinal(bool isFinal);
  // The large preview names no photo any more (another shooting opens).
  void forgetLargePreviewToken();

  // ---- Playback and other resources ----
  void notePlaybackOccupiesVideo(bool occupies, const std::optional<std::string>& photoID);
  // Sent on the main queue each time the playback starts or stops occupying a photo (or moves to
  // another one), after the occupancy changed.
  Signal<> playbackOccupancyChanged;
  // `stopPlayback`'s half: occupancy off.
  void stopPlayback() { notePlaybackOccupiesVideo(false, std::nullopt); }
  // Any thread.
  bool playbackOccupies(const std::string& photoID) const { return screen_.playbackOccupies(photoID); }
  // Whether playback occupies a video and which photo plays, read together. Any thread.
  std::pair<bool, std::optional<std::string>> playbackOccupancy() const {
    return screen_.playbackOccupancy();
  }
  std::optional<std::filesystem::path> playbackResource(const std::string& id);
  void scheduleCameraMetadataHydration(const std::string& photoID, const std::string& path);
  ImageBitmapRef convertExportPreviewThumbnail(const std::string& photoID);

  // ---- What the workspace reads of the photo on screen (the facts' and reader's) ----
  std::string currentViewerEditToken(const std::string& photoID) const;
  std::string viewerEditToken(const std::string& id) const { return currentViewerEditToken(id); }
  // The draft when it belongs to the photo, else the stored settings, else the identity.
  ShootingDevelopSettings developSettings(const std::string& photoID) const;
  // The RAW white balance the photo develops with (ShootingViewerPhotoFacts::rawWhiteBalance).
  ShootingWhiteBalance rawWhiteBalance(const std::string& photoID, bool viewerDevelop = true) const;
  bool isDisplayingOriginalVersion(const std::string& photoID) const;
  // Any thread.
  std::optional<ShootingFileStamp> currentOriginalStamp(const std::string& path, bool bypass);
  // The stamp memory's answer for the path when it was taken less than 2 s ago; never reads the disk.
  std::optional<ShootingFileStamp> cachedStamp(const std::string& path) const;

  // ---- State, read on the main thread (the model's fields of the same names) ----
  const std::string& largePreviewToken() const { return screen_.shown.largePreviewToken(); }
  bool largePreviewIsFinal() const { return screen_.shown.largePreviewIsFinal(); }
  // The prefetch's.
  const std::map<std::string, PreviewCacheEntry>& previewCache() const;
  const std::map<std::string, std::shared_ptr<ShootingImageResourceLeaseToken>>& previewCacheLeases() const;
  std::int64_t viewerSelectionGeneration() const { return screen_.selectionGeneration(); }
  const ShootingViewerWork& viewerWork() const { return screen_.shown.viewerWork(); }
  std::int64_t viewerRawTicket() const { return screen_.shown.viewerRawTicket(); }
  // `developPreviewBase`: the photo and base bitmap of interactive develop previews.
  const std::optional<std::pair<std::string, ImageBitmapRef>>& developPreviewBase() const {
    return screen_.shown.developPreviewBase();
  }
  const std::optional<std::string>& inspectionIdentity() const {
    return screen_.inspection.inspectionIdentity();
  }
  const std::optional<std::string>& inspectionInFlightKey() const {
    return screen_.inspection.inspectionInFlightKey();
  }
  bool nativeZoomDemandActive() const { return screen_.inspection.nativeZoomDemandActive(); }
  const std::set<std::string>& cameraMetadataHydratedIDs() const { return cameraMetadataHydratedIDs_; }
  // Empties `cameraMetadataHydratedIDs` (a session begins, a history or review is opened or left).
  void resetCameraMetadataHydration() { cameraMetadataHydratedIDs_.clear(); }

 private:
  explicit ShootingWorkspaceViewer(Providers providers);

  // The steps of `beginViewerSelection`, in its order.
  void adoptSelection(const std::string& id, const std::string& path);
  std::vector<ShootingDisplayImage> releasePreviousSelection(const std::string& id);
  struct DisplayedFile {
    bool original = true;
    std::optional<std::string> path;  // none or empty: nothing to show
  };
  DisplayedFile resolveDisplayedFile(const std::string& id, const std::string& path);
  void showFirstPicture(const std::string& id, const std::string& path, const DisplayedFile& shown,
                        std::vector<ShootingDisplayImage>& release);
  void startSelectionLoads(const std::string& id, const std::string& path, const DisplayedFile& shown,
                           std::int64_t generation);

  const std::shared_ptr<ShootingViewerModelHost> model_;
  const std::shared_ptr<ShootingViewerEditsHost> edits_;
  const std::shared_ptr<ShootingViewerThumbnailsHost> thumbnails_;
  const std::shared_ptr<ShootingViewerRemovalHost> removal_;
  DispatchQueue previewQueue_;
  DispatchQueue viewerPreviewQueue_;
  DispatchQueue inspectionQueue_;

  const std::unique_ptr<ShootingViewerPhotoFacts> facts_;
  const std::unique_ptr<ShootingViewerPreviewReader> reader_;
  const std::unique_ptr<ShootingViewerPrefetch> prefetch_;
  const std::unique_ptr<ShootingViewerLoad> load_;
  const std::unique_ptr<ShootingViewerInspection> inspection_;
  const std::unique_ptr<ShootingViewerCompare> compare_;

  std::optional<std::string> previousSelectedPhotoIDForResourceRelease_;
  std::set<std::string> cameraMetadataHydratedIDs_;
};

}  // namespace kelmora
