#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Mac/Crop/ReferenceBrushBox.hpp"
#include "Mac/Crop/ReferenceLassoBox.hpp"
#include "Mac/Crop/ReferenceLassoSession.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

class ShootingReferenceEditing;

// What the reference edge surface's lasso and brush edit for the crop editor: the outline being traced
// and the brush strokes (the boxes the surface shows), and the magnetic lasso session of the photo.
//
// The session belongs to the photo shown: `showPhoto` drops the one of the photo before (its search and
// preparation are cancelled with it) and `analyse` prepares the analysis of the picture the editor shows
// on the session's serial queue; an older picture's result never replaces a newer one's.
//
// A segment is committed with the live segment when it was found for it, else as a straight stand-in
// that is routed along the photo's edges on the session's queue and replaced when it comes back, unless
// an edit has moved its anchors since; Shift makes it straight for good. A closed outline is written to
// the reference once every route of it has come back, so one edit makes one write and one undo step. A
// brush stroke is written when it is finished. A write that fails later is put right by `showReference`
// (the editing state then holds what the disk holds).
//
// Main queue only. The editing state must outlive this object.
class ShootingReferenceTracing {
 public:
  explicit ShootingReferenceTracing(ShootingReferenceEditing& editing);
  ~ShootingReferenceTracing();

  const std::shared_ptr<ReferenceLassoBox>& lasso() const { return lasso_; }
  const std::shared_ptr<ReferenceBrushBox>& brush() const { return brush_; }
  // The session of the photo shown; none before `showPhoto`.
  const std::shared_ptr<ReferenceLassoSession>& session() const { return session_; }

  // A new session for the photo, and the outline and strokes of its reference.
  void showPhoto();
  // The outline and strokes of the reference as it now stands (after an undo or redo).
  void showReference();
  // A write of the reference failed and the editing state holds what the disk holds: a closed outline
  // shown that the disk does not hold stays on screen, unsaved, to be saved again (the user traced it);
  // everything else shows the reference as it stands.
  void writeFailed();
  // A closed outline is shown that a failed write left unsaved.
  bool outlineUnsaved() const;
  // Writes the unsaved outline again; nothing when there is none.
  void saveAgain();
  // Prepares the analysis of `picture` unless it is the one already analysed or being analysed.
  void analyse(const ImageBitmapRef& picture);
  // The live segment stops (the tool changed); the analysis stays.
  void stopLive();

  void place(PhotoCropPoint point, bool straight);
  void close(bool straight);
  void move(int index, PhotoCropPoint point);
  void insert(int segment, PhotoCropPoint point);
  void select(std::optional<int> index);
  const std::optional<int>& selected() const { return selected_; }
  // Deletes the selected anchor; on a closed outline of three anchors the whole outline.
  void removeSelected();
  // Throws away the outline still being drawn (never written): one step of the window's undo manager,
  // which brings its anchors back while the photo is shown.
  void discardOpenOutline();
  // Adds the live stroke of the brush box to the mask in `mode` and writes it.
  void commitBrush(StandardizationBrushMode mode);

  // Routes asked for that have not come back.
  int pendingRoutes() const { return pendingRoutes_; }

  // The outline or the strokes changed: the surface's cached outline is stale.
  std::function<void()> onChanged;
  // The analysis of the latest picture was installed.
  std::function<void()> onAnalysed;
  // An edit could not be written at all (an outline or mask with no stored form); what is shown went
  // back to what is stored. How a write asked for ends, the editing state tells.
  std::function<void(bool saved)> onSaved;

 private:
  void changed();
  std::optional<std::vector<PhotoCropPoint>> foundLive(PhotoCropPoint from, PhotoCropPoint to) const;
  void routeSegments(const std::vector<int>& segments);
  void outlineEdited();
  void saveOutlineWhenRouted();

  // The target of the photo's undo steps that never reach the disk; a new one for each photo, the old
  // one's steps taken off the undo manager.
  struct DraftSteps {
    ShootingReferenceTracing* owner = nullptr;
  };
  void dropDraftSteps();

  ShootingReferenceEditing& editing_;
  std::shared_ptr<DraftSteps> draftSteps_;
  std::shared_ptr<ReferenceLassoBox> lasso_ = std::make_shared<ReferenceLassoBox>();
  std::shared_ptr<ReferenceBrushBox> brush_ = std::make_shared<ReferenceBrushBox>();
  std::shared_ptr<ReferenceLassoSession> session_;
  std::uint64_t analysedPicture_ = 0;
  std::optional<int> selected_;
  int pendingRoutes_ = 0;
  bool outlineDirty_ = false;
  bool outlineKept_ = false;  // the closed outline shown was kept after a failed write
};

}  // namespace kelmora
