// Develop edits of the photo under review: drafts previewed from a cached base image, commits stored
// with undo, and the filmstrip cell kept in step.
#include <algorithm>
#include <chrono>

#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Undo/UndoableChange.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto draftPreviewDelay = 50ms;
constexpr auto filmstripRefreshDelay = 250ms;
// A base read from the file is requested at 2400 pixels, below the 3200 up to which a bitmap is
// taken as a base or kept in the fit display cache.
constexpr int baseMaxPixel = 2400;
constexpr double screenMaxEdge = 3200;

const Logger& developLog() {
  static const Logger log("app.kelmora.mac", "develop");
  return log;
}

// A missing bitmap counts as 0, so a caller's test for at least 1 rejects it along with an
// oversized one.
double longEdge(const ImageBitmapRef& image) {
  return image ? std::max(image->width(), image->height()) : 0;
}

// A RAW photo's drafts and commits go to the viewer, which develops them from the float decode the
// development service keeps: every bit the file had, where an 8-bit bitmap base would posterise a
// brightened picture and lose clipped highlights.
bool developsFromRawBase(const std::string& path) {
  return ShootingWhiteBalanceSurfaces::surface(std::filesystem::path(path).filename().string()) ==
         ShootingWhiteBalanceSurface::raw;
}

}  // namespace

// The pointer leads into the model's filmstrip list and is null for an unknown photo. Use it at
// once or copy what is needed, as a change to the list can invalidate it.
const ShootingFilmstripItem* ShootingWorkspaceEdits::filmstripItem(const std::string& photoID) const {
  for (const auto& item : model_->filmstripItems())
    if (item.id == photoID) return &item;
  return nullptr;
}

// Nothing is returned both when no shooting is under review and when the photo has no settings;
// callers here read either as the identity. Normalizing on the way out lets stored values be
// compared directly with the normalized ones of a commit.
std::optional<ShootingDevelopSettings> ShootingWorkspaceEdits::storedDevelopSettings(
    const std::string& photoID) const {
  const auto reviewing = model_->reviewingLiveSessionID();
  LiveShootingStore* store = model_->store();
  if (!reviewing || !store) return std::nullopt;
  auto stored = store->edits().developSettings(*reviewing, photoID);
  if (stored) stored = stored->normalized();
  return stored;
}

std::optional<ShootingDevelopSettings> ShootingWorkspaceEdits::developDraftSettings(
    const std::string& photoID) const {
  if (developDraft_ && developDraft_->first == photoID) return developDraft_->second;
  return std::nullopt;
}

// Cancelling the delayed preview comes first, so it cannot publish a draft that is gone. The base
// goes as well and is built again on the next request.
void ShootingWorkspaceEdits::clearDevelopDraft() {
  cancelWork(developPreviewWork_);
  developDraft_.reset();
  mirrorDevelopDraft();
  developPreviewBase_.reset();
}

// Must follow each change of developDraft_, since the mirror is the copy guarded by
// whiteBalanceThumbLock_. The draft is copied before the lock is taken and moved in under it,
// which keeps the locked section short.
void ShootingWorkspaceEdits::mirrorDevelopDraft() {
  auto draft = developDraft_;
  std::lock_guard lock(whiteBalanceThumbLock_);
  whiteBalanceDevelopDraft_ = std::move(draft);
}

void ShootingWorkspaceEdits::releaseDevelopPreview() {
  clearDevelopDraft();
  // Makes any preview scheduled under the old generation return without publishing.
  ++developPreviewGeneration_;
}

// A draft only changes what is shown and arms the delayed preview. A commit ends the draft, writes
// to the store, registers undo, drops the bitmaps of the old settings and shows the result. Both
// are ignored unless a shooting is under review and the viewer displays the photo's original
// version.
void ShootingWorkspaceEdits::updateDevelopSettings(const std::string& photoID,
                                                   const ShootingDevelopSettings& settings, bool draft) {
  const auto reviewing = model_->reviewingLiveSessionID();
  if (!reviewing) return;
  if (!viewer_->isDisplayingOriginalVersion(photoID)) return;
  const ShootingDevelopSettings normalized = settings.normalized();

  if (draft) {
    developDraft_ = std::make_pair(photoID, normalized);
    mirrorDevelopDraft();
    developDisplayRevision = *developDisplayRevision + 1;
    scheduleDevelopDraftPreview(photoID, normalized);
    scheduleDevelopAwareFilmstripThumbRefresh(photoID);
    return;
  }

  // The draft ends before anything is written, so a failed commit also falls back to the stored
  // settings. developPreviewBase_ is kept: it carries no develop step and serves the committed
  // picture as well.
  cancelWork(developPreviewWork_);
  developDraft_.reset();
  mirrorDevelopDraft();
  // Has to be read before the write below, which replaces the value undo returns to.
  const ShootingDevelopSettings previous =
      storedDevelopSettings(photoID).value_or(ShootingDevelopSettings::identity());
  LiveShootingStore* store = model_->store();
  const auto written =
      store ? store->edits().setDevelopSettings(*reviewing, photoID, normalized) : std::nullopt;
  // The store answers nothing both for an unchanged value and for one it could not keep; only what it
  // holds now tells them apart. A commit that did not reach the store is reported, offers no undo and
  // leaves the screen on the stored settings.
  const ShootingDevelopSettings now =
      storedDevelopSettings(photoID).value_or(ShootingDevelopSettings::identity());
  // Committing a value that is already stored leaves `written` empty, but `now` equals it, so the
  // commit counts as kept: no modification is noted and no undo step is added, while the display
  // is still refreshed. If `now` differs, the value was lost.
  const bool stored = written.has_value() || now == normalized;
  if (!stored) {
    showDevelopCommitFailed(photoID);
    return;
  }
  if (developCommitFailure->has_value()) developCommitFailure = std::nullopt;
  if (written) model_->noteContentModified({photoID}, *written);

  // A value put back by undo passes through here too; applyingUndo_ keeps it from registering a
  // further step.
  if (previous != normalized && !applyingUndo_) registerDevelopUndo(photoID, previous);

  // Every bitmap of the old settings goes (fit display cache, fit prefetch keys, preview cache).
  viewer_->removeFitAndPreviewEntries(photoID, "developCommit");
  scheduleDevelopAwareFilmstripThumbRefresh(photoID);
  developDisplayRevision = *developDisplayRevision + 1;
  whiteBalanceRevision = *whiteBalanceRevision + 1;

  const auto inspection = viewer_->inspectionIdentity();
  if (inspection && inspection->starts_with(photoID) && viewer_->inspectionPreview()) {
    viewer_->clearInspectionPreview("developCommit");
  }

  showCommittedDevelop(photoID, normalized);
}

void ShootingWorkspaceEdits::showDevelopCommitFailed(const std::string& photoID) {
  developLog().error("DEVELOP commit failed id=" + photoID);
  developCommitFailure = L::text("shooting.develop.saveFailed");
  // The next preview builds its base afresh. The draft was dropped by the caller already, so the
  // reload below works from the stored settings.
  developPreviewBase_.reset();
  developDisplayRevision = *developDisplayRevision + 1;
  scheduleDevelopAwareFilmstripThumbRefresh(photoID);
  const auto selected = model_->selectedPhotoID();
  if (const auto* item = filmstripItem(photoID); item && selected == photoID)
    viewer_->queueLargePreview(photoID, item->path, true, true);
}

// The first closure reads the settings stored at the time it is called, with the identity for
// none; the second sends a value through the normal commit path, so caches, revisions and the
// filmstrip are refreshed as for a user's edit.
void ShootingWorkspaceEdits::registerDevelopUndo(const std::string& photoID,
                                                 const ShootingDevelopSettings& previous) {
  UndoManager* manager = model_->undoManager();
  UndoableChange::registerChange<ShootingWorkspaceEdits, ShootingDevelopSettings>(
      manager, shared_from_this(), L::text("undo.develop"), previous,
      [photoID](ShootingWorkspaceEdits& self) {
        return self.storedDevelopSettings(photoID).value_or(ShootingDevelopSettings::identity());
      },
      [photoID](ShootingWorkspaceEdits& self, const ShootingDevelopSettings& value) {
        // The destructor clears the flag on every way out of the closure, an exception included. A
        // flag left set would keep later commits from registering undo.
        struct Applying {
          bool& flag;
          explicit Applying(bool& f) : flag(f) { flag = true; }
          ~Applying() { flag = false; }
        } applying(self.applyingUndo_);
        self.updateDevelopSettings(photoID, value, false);
      });
}

// Shows a commit only if its photo is still selected. RAW files are left to the viewer, other
// files are developed here from the preview base, and the viewer's queue takes over while zoomed
// to native size or when no base can be had.
void ShootingWorkspaceEdits::showCommittedDevelop(const std::string& photoID,
                                                  const ShootingDevelopSettings& normalized) {
  const auto selected = model_->selectedPhotoID();
  const ShootingFilmstripItem* item = filmstripItem(photoID);
  if (selected != photoID || !item) return;
  const std::string path = item->path;
  if (developsFromRawBase(path)) {
    viewer_->queueLargePreview(photoID, path, false, true);
    // At 100 % the native picture went with the old settings: it is developed again at once, or the
    // zoomed view would show the fitted picture enlarged.
    if (viewer_->nativeZoomDemandActive()) {
      viewer_->setLoadingOriginalResolution(true);
      viewer_->reloadInspection(photoID, "developCommit");
    }
    return;
  }
  const bool zooming = viewer_->nativeZoomDemandActive();
  bool handled = false;
  if (!zooming) {
    if (auto base = ensureDevelopPreviewBase(photoID, path)) {
      auto developed =
          ShootingDevelopRender::apply(base, normalized, ShootingDevelopRender::Quality::interactive);
      // If the renderer returns nothing, the undeveloped base is shown rather than no picture.
      if (!developed) developed = base;
      publishStampedDevelopPreview(photoID, developed);
      handled = true;
      const double edge = longEdge(developed);
      // Only screen-sized results enter the fit display cache: a 2400 pixel bitmap is stored, one
      // of 4000 pixels is shown but not kept.
      if (edge >= 1 && edge <= screenMaxEdge) {
        const auto shown = viewer_->largePreview();
        const auto layout = ShootingDisplayGeometry::sourcePixelSize(shown);
        std::set<std::string> protect;
        for (const auto& id : model_->visibleWindowIDs()) {
          // At most 15 photos of the visible window are named for protection, in the order the
          // model lists them.
          if (protect.size() >= 15) break;
          protect.insert(id);
        }
        // Filed under the edit token in force now, after the commit. The width and height are
        // those of the layout, not of the developed bitmap, which can be smaller.
        ShootingFitDisplayCache::store(developed, photoID, viewer_->currentViewerEditToken(photoID),
                                       std::llround(layout.width), std::llround(layout.height), protect);
      }
    }
  }
  if (!handled) viewer_->queueLargePreview(photoID, path, true, true);
}

// Each call raises the generation, so of several drafts in quick succession only the newest can
// publish.
void ShootingWorkspaceEdits::scheduleDevelopDraftPreview(const std::string& photoID,
                                                         const ShootingDevelopSettings& settings) {
  const std::int64_t generation = ++developPreviewGeneration_;
  afterMain(developPreviewWork_, draftPreviewDelay,
            [photoID, settings, generation](ShootingWorkspaceEdits& self) {
              self.publishDevelopDraftPreview(photoID, settings, generation);
            });
}

void ShootingWorkspaceEdits::publishDevelopDraftPreview(const std::string& photoID,
                                                        const ShootingDevelopSettings& settings,
                                                        std::int64_t generation) {
  if (generation != developPreviewGeneration_) return;
  // The selection or the filmstrip can have changed during the 50 ms delay, so both are looked up
  // again.
  const auto selected = model_->selectedPhotoID();
  const ShootingFilmstripItem* item = filmstripItem(photoID);
  if (selected != photoID || !item) return;
  if (developsFromRawBase(item->path)) {
    // The settings are not handed over here; the viewer is only asked to load the photo again.
    viewer_->queueLargePreview(photoID, item->path, false, true);
    return;
  }
  const auto base = ensureDevelopPreviewBase(photoID, item->path);
  if (!base) return;
  auto developed = ShootingDevelopRender::apply(base, settings, ShootingDevelopRender::Quality::interactive);
  publishStampedDevelopPreview(photoID, developed ? developed : base);
}

// Finds a picture of the photo without any develop step and keeps it, so that moving a slider
// develops the same base again instead of its own last result. The sources go from cheap to
// costly: the kept base, the bitmap on screen, the fit display cache, the viewer's own base and
// last the file. Only one photo's base is kept at a time.
ImageBitmapRef ShootingWorkspaceEdits::ensureDevelopPreviewBase(const std::string& photoID,
                                                                const std::string& path) {
  if (developPreviewBase_ && developPreviewBase_->first == photoID) return developPreviewBase_->second;
  ImageBitmapRef base;
  // The bitmaps on screen carry no develop step only while the stored settings are the identity.
  if (storedDevelopSettings(photoID).value_or(ShootingDevelopSettings::identity()).isIdentity()) {
    // The bitmap on screen is used only if it belongs to this photo; right after a change of
    // selection it may still show the previous one.
    const std::string token = viewer_->largePreviewToken();
    if (token == photoID) {
      const auto shown = viewer_->largePreview();
      ImageBitmapRef proxy = ShootingDisplayGeometry::screenProxyCGImage(shown);
      if (!proxy) proxy = ShootingDisplayGeometry::sourceCGImage(shown);
      // A missing proxy has edge 0 and fails the first test. A full-size source of 6000 pixels
      // fails the second, as developing it on each slider step would cost too much.
      if (longEdge(proxy) >= 1 && longEdge(proxy) <= screenMaxEdge) base = proxy;
    }
    if (!base) {
      // A draft can be set while the base is being built. Its token would lead to a bitmap with
      // the draft developed into it, so the draft is left out.
      if (const auto token = viewer_->viewerEditTokenIgnoringDevelopDraft(photoID)) {
        if (auto hit = ShootingFitDisplayCache::cached(photoID, *token)) base = hit->image;
      }
    }
    if (!base) base = viewer_->viewerDevelopBase(photoID);
  }
  if (!base) {
    // Blocking: the file's thumbnail, corrected for its rendered white balance as the viewer shows it.
    base = ShootingImageFileProbes::probedThumbnail(path, baseMaxPixel, true).thumbnail;
    // Nothing is remembered on failure, so the next call tries the file again.
    if (!base) return nullptr;
    const auto reviewing = model_->reviewingLiveSessionID();
    LiveShootingStore* store = model_->store();
    const std::string filename = std::filesystem::path(path).filename().string();
    const auto balance =
        store ? store->edits().renderedCorrection(photoID, filename, reviewing) : std::nullopt;
    // Only the thumbnail read from the file is corrected at this point. Without a stored
    // correction or a hook, or when the hook returns nothing, it is used as read.
    if (balance && hooks_->corrected) {
      const std::string identity = viewer_->fileIdentity(photoID, path);
      if (auto corrected = hooks_->corrected(base, *balance, identity, std::nullopt)) base = corrected;
    }
  }
  developPreviewBase_ = std::make_pair(photoID, base);
  return base;
}

// No ID means the selected photo. The result is null if nothing is selected, the photo is not in
// the filmstrip or no base can be read. On a first request the call can block on the file, as
// ensureDevelopPreviewBase does.
ImageBitmapRef ShootingWorkspaceEdits::developAnalysisBaseImage(const std::optional<std::string>& photoID) {
  auto id = photoID;
  if (!id) id = model_->selectedPhotoID();
  if (!id) return nullptr;
  if (developPreviewBase_ && developPreviewBase_->first == *id) return developPreviewBase_->second;
  const ShootingFilmstripItem* item = filmstripItem(*id);
  if (!item) return nullptr;
  return ensureDevelopPreviewBase(*id, item->path);
}

// Puts a developed bitmap on screen as an interim picture. It is laid out by the photo's
// dimensions instead of its own, so a smaller preview does not change the size at which the photo
// is treated.
void ShootingWorkspaceEdits::publishStampedDevelopPreview(const std::string& photoID,
                                                          const ImageBitmapRef& image) {
  if (!image) return;
  std::optional<ShootingDisplaySize> layout;
  const auto shown = viewer_->largePreview();
  // The layout of the picture already shown is preferred because it needs no file access. A size
  // of 1 or less in either direction counts as unknown, and then the file's oriented dimensions
  // are read.
  if (const auto size = ShootingDisplayGeometry::sourcePixelSize(shown); size.width > 1 && size.height > 1) {
    layout = size;
  } else if (const ShootingFilmstripItem* item = filmstripItem(photoID)) {
    if (auto oriented = ShootingImageFileProbes::orientedLayoutPixels(item->path))
      layout =
          ShootingDisplaySize{static_cast<double>(oriented->width), static_cast<double>(oriented->height)};
  }
  const auto pixels = ShootingDisplayGeometry::resolvedLayoutPixels(*image, layout);
  ShootingDisplayImage display = ShootingDisplayGeometry::displayImage(image, image, pixels);
  // The stamp ties the picture to the edits it was made with, so it is set before the picture is
  // handed to the viewer.
  display.editRevision = viewer_->currentViewerEditToken(photoID);
  viewer_->setLargePreview(display);
  viewer_->setLargePreviewIsFinal(false);
  (void)thumbnails_->stageOpenViewerFilmstripThumb(photoID);
}

// Draft steps and commits share this one delayed task. The closure keeps only the ID and looks the
// photo up when it runs, since it may have left the filmstrip by then.
void ShootingWorkspaceEdits::scheduleDevelopAwareFilmstripThumbRefresh(const std::string& photoID) {
  afterMain(developFilmstripThumbWork_, filmstripRefreshDelay, [photoID](ShootingWorkspaceEdits& self) {
    const ShootingFilmstripItem* item = self.filmstripItem(photoID);
    if (!item) return;
    const std::string path = item->path;
    // A cropped photo takes its own path, because the plain thumbnail request below would bring
    // back the uncropped picture.
    if (self.photoCrops->contains(photoID)) {
      self.thumbnails_->removeFilmstripBitmap(photoID);
      self.thumbnails_->scheduleCroppedFilmstripThumb(photoID);
      return;
    }
    // When the open viewer can supply the cell, no thumbnail has to be made from the file.
    if (self.thumbnails_->stageOpenViewerFilmstripThumb(photoID)) return;
    // The old bitmap is removed before the request, so the cell cannot be served with the earlier
    // settings again.
    self.thumbnails_->removeFilmstripBitmap(photoID);
    const auto selected = self.model_->selectedPhotoID();
    self.thumbnails_->requestThumbnail(photoID, path, selected == photoID,
                                       self.thumbnails_->thumbGeneration(), true);
  });
}

}  // namespace kelmora
