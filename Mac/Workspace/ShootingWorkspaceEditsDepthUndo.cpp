// Undo of depth refocus: each focus click, aperture or blur step, slider drag and reset is one step
// that puts the photo's earlier edit back (its absence included) and shows it.
#include "Mac/Foundation/L.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Platform/Undo/UndoableChange.hpp"

namespace kelmora {

std::optional<KelmoraDepthEdit> ShootingWorkspaceEdits::depthEditOf(const std::string& photoID) const {
  const auto found = depthEdits_.find(photoID);
  return found == depthEdits_.end() ? std::nullopt : std::optional(found->second);
}

void ShootingWorkspaceEdits::beginDepthGesture() {
  // A gesture left open (its release never came) ends here, so its change is not lost to undo.
  endDepthGesture();
  depthGestureOpen_ = true;
}

void ShootingWorkspaceEdits::endDepthGesture() {
  depthGestureOpen_ = false;
  auto start = std::move(depthGestureStart_);
  depthGestureStart_.reset();
  if (start) registerDepthUndo(start->first, start->second);
}

void ShootingWorkspaceEdits::noteDepthEditChange(const std::string& photoID,
                                                 const std::optional<KelmoraDepthEdit>& before) {
  if (applyingUndo_) return;
  if (!depthGestureOpen_) {
    registerDepthUndo(photoID, before);
    return;
  }
  // Within a drag only the edit before its first change counts; the drag is one step when it ends.
  if (depthGestureStart_ && depthGestureStart_->first == photoID) return;
  if (depthGestureStart_) registerDepthUndo(depthGestureStart_->first, depthGestureStart_->second);
  depthGestureStart_ = std::make_pair(photoID, before);
}

void ShootingWorkspaceEdits::registerDepthUndo(const std::string& photoID,
                                               const std::optional<KelmoraDepthEdit>& before) {
  if (depthEditOf(photoID) == before) return;
  using State = std::optional<KelmoraDepthEdit>;
  UndoableChange::registerChange<ShootingWorkspaceEdits, State>(
      model_->undoManager(), shared_from_this(), L::text("undo.depth"), before,
      [photoID](ShootingWorkspaceEdits& self) { return self.depthEditOf(photoID); },
      [photoID](ShootingWorkspaceEdits& self, const State& value) {
        self.applyingUndo_ = true;
        self.restoreDepthEdit(photoID, value);
        self.applyingUndo_ = false;
      });
}

void ShootingWorkspaceEdits::restoreDepthEdit(const std::string& photoID,
                                              const std::optional<KelmoraDepthEdit>& edit) {
  const bool selected = model_->selectedPhotoID() == photoID;
  if (!edit) {
    // For the photo on screen, as the reset button does (the preview of the edit goes too).
    if (selected) {
      resetDepthEdit();
    } else {
      rememberDepthEdit(std::nullopt, photoID);
    }
    return;
  }
  rememberDepthEdit(edit, photoID);
  if (!selected) return;
  depthEdit = edit;
  depthAperture = edit->aperture;
  depthBlurStrengthScale = edit->blurStrengthScale;
  // Shown as a focus change is, without the status of a user's action.
  scheduleDepthRender(KelmoraDepthRenderReason::focusChange, Clock::now(), std::nullopt);
}

}  // namespace kelmora
