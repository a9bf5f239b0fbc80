#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

#include "Mac/Store/LiveShootingStore.hpp"

namespace kelmora {

void ShootingWorkspaceEdits::applyExternalEdit(const ShootingExternalEditChange& change) {
  std::optional<ShootingFilmstripItem> item;
  for (const auto& candidate : host_->filmstripItems()) {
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

  if (auto reviewing = host_->reviewingLiveSessionID()) {
    if (LiveShootingStore* store = host_->store()) {
      store->intake().noteOriginalContentChanged(*reviewing, photoID, change.eventAt);
    }
    host_->noteContentModified({photoID}, change.eventAt);
  }

  const auto selected = host_->selectedPhotoID();
  const bool isSelected = selected == photoID;
  const bool reloadDepth = isSelected && *depthAvailability == KelmoraDepthAvailability::available;

  host_->forgetCachedPictures(photoID, path);
  ShootingDisplayImage placeholder = host_->placeholderThumb();
  host_->updateFilmstripItem(photoID, [&](ShootingFilmstripItem& entry) {
    entry.thumb = placeholder;
    entry.thumbReady = false;
    entry.thumbFailed = false;
  });
  const std::int64_t generation = host_->thumbGeneration();
  host_->requestThumbnail(photoID, path, isSelected, generation, true);

  if (!isSelected) return;
  if (host_->playbackOccupiesVideo(photoID)) return;
  host_->setLargePreviewIsFinal(false);
  host_->setViewerPreviewTier(ShootingPreviewTier::loadingLargePreview);
  if (host_->inspectionIdentity() == photoID) {
    host_->reloadInspection(photoID, "externalEdit");
  }
  host_->queueLargePreview(photoID, path, true, false);
  if (reloadDepth) {
    startDepthLoad(photoID, path, host_->viewerSelectionGeneration(), true);
  }
}

}  // namespace kelmora
