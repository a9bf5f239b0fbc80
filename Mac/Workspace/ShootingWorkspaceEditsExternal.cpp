#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

#include "Mac/Store/LiveShootingStore.hpp"

namespace kelmora {

void ShootingWorkspaceEdits::applyExternalEdit(const ShootingExternalEditChange& change) {
  if (!host_.filmstripItems) return;
  std::optional<ShootingFilmstripItem> item;
  for (const auto& candidate : host_.filmstripItems()) {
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

  if (auto reviewing = host_.reviewingLiveSessionID ? host_.reviewingLiveSessionID() : std::nullopt) {
    if (LiveShootingStore* store = host_.store ? host_.store() : nullptr) {
      store->noteOriginalContentChanged(*reviewing, photoID, change.eventAt);
    }
    if (host_.noteContentModified) host_.noteContentModified({photoID}, change.eventAt);
  }

  const auto selected = host_.selectedPhotoID ? host_.selectedPhotoID() : std::nullopt;
  const bool isSelected = selected == photoID;
  const bool reloadDepth = isSelected && *depthAvailability == KelmoraDepthAvailability::available;

  if (host_.forgetCachedPictures) host_.forgetCachedPictures(photoID, path);
  if (host_.updateFilmstripItem) {
    ShootingDisplayImage placeholder =
        host_.placeholderThumb ? host_.placeholderThumb() : ShootingDisplayImage{};
    host_.updateFilmstripItem(photoID, [&](ShootingFilmstripItem& entry) {
      entry.thumb = placeholder;
      entry.thumbReady = false;
      entry.thumbFailed = false;
    });
  }
  const std::int64_t generation = host_.thumbGeneration ? host_.thumbGeneration() : 0;
  if (host_.requestThumbnail) host_.requestThumbnail(photoID, path, isSelected, generation, true);

  if (!isSelected) return;
  if (host_.playbackOccupiesVideo && host_.playbackOccupiesVideo(photoID)) return;
  if (host_.setLargePreviewIsFinal) host_.setLargePreviewIsFinal(false);
  if (host_.setViewerPreviewTier) host_.setViewerPreviewTier(ShootingPreviewTier::loadingLargePreview);
  if (host_.inspectionIdentity && host_.inspectionIdentity() == photoID && host_.reloadInspection) {
    host_.reloadInspection(photoID, "externalEdit");
  }
  if (host_.queueLargePreview) host_.queueLargePreview(photoID, path, true, false);
  if (reloadDepth) {
    startDepthLoad(photoID, path, host_.viewerSelectionGeneration ? host_.viewerSelectionGeneration() : 0,
                   true);
  }
}

}  // namespace kelmora
