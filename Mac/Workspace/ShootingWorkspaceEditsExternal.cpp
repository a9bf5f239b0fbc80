#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

#include "Mac/Store/LiveShootingStore.hpp"

namespace kelmora {

void ShootingWorkspaceEdits::applyExternalEdit(const ShootingExternalEditChange& change) {
  std::optional<ShootingFilmstripItem> item;
  for (const auto& candidate : model_->filmstripItems()) {
    const bool matches =
        change.photoID.empty() ? candidate.path == change.path : candidate.id == change.photoID;
    if (matches) {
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

  const auto selected = model_->selectedPhotoID();
  const bool isSelected = selected == photoID;
  const bool reloadDepth = isSelected && *depthAvailability == KelmoraDepthAvailability::available;

  viewer_->forgetCachedPictures(photoID, path);
  ShootingDisplayImage placeholder = thumbnails_->placeholderThumb();
  model_->updateFilmstripItem(photoID, [&](ShootingFilmstripItem& entry) {
    entry.thumb = placeholder;
    entry.thumbReady = false;
    entry.thumbFailed = false;
  });
  const std::int64_t generation = thumbnails_->thumbGeneration();
  thumbnails_->requestThumbnail(photoID, path, isSelected, generation, true);

  if (!isSelected) return;
  if (viewer_->playbackOccupiesVideo(photoID)) return;
  viewer_->setLargePreviewIsFinal(false);
  viewer_->setViewerPreviewTier(ShootingPreviewTier::loadingLargePreview);
  if (viewer_->inspectionIdentity() == photoID) {
    viewer_->reloadInspection(photoID, "externalEdit");
  }
  viewer_->queueLargePreview(photoID, path, true, false);
  if (reloadDepth) {
    startDepthLoad(photoID, path, viewer_->viewerSelectionGeneration(), true);
  }
}

}  // namespace kelmora
