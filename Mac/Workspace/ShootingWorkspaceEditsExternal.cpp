/*
 * Reacts to a photo file that another program has changed. The change is recorded in the store, a
 * plan for what to reload is made from the selection and the depth state, and the cached pictures
 * are dropped before new ones are requested. The viewer and the depth data are reloaded only if
 * the plan asks for it.
 */
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

#include "Mac/Store/LiveShootingStore.hpp"
#include "Shared/Adobe/ShootingExternalEdit.hpp"

namespace kelmora {

void ShootingWorkspaceEdits::applyExternalEdit(const ShootingExternalEditChange& change) {
  std::optional<ShootingFilmstripItem> item;
  for (const auto& candidate : model_->filmstripItems()) {
    // The path decides only when the change carries no photo ID.
    const bool matches =
        change.photoID.empty() ? candidate.path == change.path : candidate.id == change.photoID;
    if (matches) {
      // Copied, because updateFilmstripItem below changes the list the candidate belongs to.
      item = candidate;
      break;
    }
  }
  if (!item) return;
  const std::string photoID = item->id;
  const std::string path = item->path;

  if (auto reviewing = model_->reviewingLiveSessionID()) {
    if (LiveShootingStore* store = model_->store()) {
      store->intake().noteOriginalContentChanged(*reviewing, photoID, change.eventAt);
    }
    model_->noteContentModified({photoID}, change.eventAt);
  }

  // Decided before any cache is touched.
  ShootingExternalChange watched;
  watched.photoID = photoID;
  watched.path = path;
  const ShootingExternalRefreshPlan plan = ShootingExternalEdit::refreshPlan(
      watched, model_->selectedPhotoID(), *depthAvailability == KelmoraDepthAvailability::available);

  viewer_->forgetCachedPictures(photoID, path);
  ShootingDisplayImage placeholder = thumbnails_->placeholderThumb();
  // The failed mark is cleared too: a file that could not be read before may be readable after the
  // edit.
  model_->updateFilmstripItem(photoID, [&](ShootingFilmstripItem& entry) {
    entry.thumb = placeholder;
    entry.thumbReady = false;
    entry.thumbFailed = false;
  });
  if (plan.reloadThumbnail) {
    const std::int64_t generation = thumbnails_->thumbGeneration();
    thumbnails_->requestThumbnail(photoID, path, plan.reloadViewer, generation, true);
  }

  if (!plan.reloadViewer) return;
  // A video being played is left undisturbed; its filmstrip cell has been dealt with above.
  if (viewer_->playbackOccupiesVideo(photoID)) return;
  viewer_->setLargePreviewIsFinal(false);
  viewer_->setViewerPreviewTier(ShootingPreviewTier::loadingLargePreview);
  if (viewer_->inspectionIdentity() == photoID) {
    viewer_->reloadInspection(photoID, "externalEdit");
  }
  viewer_->queueLargePreview(photoID, path, true, false);
  if (plan.reloadDepth) {
    startDepthLoad(photoID, path, viewer_->viewerSelectionGeneration(), true);
  }
}

}  // namespace kelmora
