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
  if (auto found = photoCrops->find(photoID); found != photoCrops->end()) previous = found->second;
  photoCrops.update([&](auto& crops) {
    if (stored) {
      crops[photoID] = *stored;
    } else {
      crops.erase(photoID);
    }
  });

  if (previous != stored && !applyingUndo_) {
    UndoManager* manager = host_->undoManager();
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
  host_->removeFitAndPreviewEntries(photoID, "cropChanged");

  const std::string token = host_->largePreviewToken();
  auto preview = host_->largePreview();
  if (token == photoID && preview) {
    preview->editRevision = host_->currentViewerEditToken(photoID);
    const bool cropBaked = preview->cropBakedRevision.has_value();
    if (cropBaked) {
      host_->setLargePreview(std::nullopt);
      host_->setLargePreviewIsFinal(false);
    } else {
      host_->setLargePreview(preview);  // restamped with the new edit token
    }
    for (const auto& item : host_->filmstripItems()) {
      if (item.id == photoID) {
        host_->queueLargePreview(photoID, item.path, true, true);
        break;
      }
    }
  }

  if (auto target = persistTarget(photoID)) {
    if (auto changed = host_->store()->edits().setCrop(*target, photoID, stored)) {
      host_->noteContentModified({photoID}, *changed);
    }
  }

  host_->scheduleCroppedFilmstripThumb(photoID);
  host_->pumpFitPrefetch();
}

}  // namespace kelmora
