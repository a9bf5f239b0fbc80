/*
 * Records a photo's crop, or its removal, and brings everything built from it into line. The map
 * in memory changes first, then the undo entry, the viewer's bitmaps, the store and the filmstrip
 * thumbnail follow. Undo comes back through the same method, so it refreshes and saves like a
 * direct edit.
 */
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

#include "Mac/Foundation/L.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Platform/Undo/UndoableChange.hpp"

namespace kelmora {

void ShootingWorkspaceEdits::rememberCrop(const std::optional<PhotoCropGeometry>& crop,
                                          const std::string& photoID) {
  const auto stored = PhotoCropGeometry::stored(crop);
  std::optional<PhotoCropGeometry> previous;
  // Has to be read before the update below replaces it, since undo restores this value.
  if (auto found = photoCrops->find(photoID); found != photoCrops->end()) previous = found->second;
  photoCrops.update([&](auto& crops) {
    if (stored) {
      crops[photoID] = *stored;
    } else {
      crops.erase(photoID);
    }
  });

  // While undo writes a crop back, the flag keeps that write from registering a further change.
  if (previous != stored && !applyingUndo_) {
    UndoManager* manager = model_->undoManager();
    using State = std::optional<PhotoCropGeometry>;
    UndoableChange::registerChange<ShootingWorkspaceEdits, State>(
        manager, shared_from_this(), L::text("undo.crop"), previous,
        [photoID](ShootingWorkspaceEdits& self) -> State {
          if (auto found = self.photoCrops->find(photoID); found != self.photoCrops->end())
            return found->second;
          return std::nullopt;
        },
        [photoID](ShootingWorkspaceEdits& self, const State& value) {
          self.applyingUndo_ = true;
          self.rememberCrop(value, photoID);
          self.applyingUndo_ = false;
        });
  }

  // Every bitmap showing the old geometry goes, also when nothing changed: the caller may be putting
  // back a crop a cached bitmap never showed.
  viewer_->removeFitAndPreviewEntries(photoID, "cropChanged");

  const std::string token = viewer_->largePreviewToken();
  auto preview = viewer_->largePreview();
  if (token == photoID && preview) {
    preview->editRevision = viewer_->currentViewerEditToken(photoID);
    const bool cropBaked = preview->cropBakedRevision.has_value();
    // A bitmap with the crop baked in cannot show the new geometry and is dropped; an unbaked one
    // stays up until the queued preview replaces it.
    if (cropBaked) {
      viewer_->setLargePreview(std::nullopt);
      viewer_->setLargePreviewIsFinal(false);
    } else {
      viewer_->setLargePreview(preview);  // restamped with the new edit token
    }
    for (const auto& item : model_->filmstripItems()) {
      if (item.id == photoID) {
        viewer_->queueLargePreview(photoID, item.path, true, true);
        break;
      }
    }
  }

  if (auto target = persistTarget(photoID)) {
    // An empty result skips the notification, and without a target the crop stays in memory alone.
    if (auto changed = model_->store()->edits().setCrop(*target, photoID, stored)) {
      model_->noteContentModified({photoID}, *changed);
    }
  }

  thumbnails_->scheduleCroppedFilmstripThumb(photoID);
  viewer_->pumpFitPrefetch();
}

}  // namespace kelmora
