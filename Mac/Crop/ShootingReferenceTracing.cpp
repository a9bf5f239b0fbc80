/*
 * Turns edits of the reference's outline and brush strokes into state the surface can show, and
 * hands finished results to the editing state. An edit changes the draft in the lasso box first,
 * asks the session to route segments that have no found path, then signals through `changed`.
 * Edits of a closed outline end in `outlineEdited`, which raises a flag; `saveOutlineWhenRouted`
 * writes once no route is owed, either at once or from the last route's callback. `showPhoto` has
 * to come first, because it makes the session that routing and analysis run on.
 */
#include "Mac/Crop/ShootingReferenceTracing.hpp"

#include <utility>

#include "Mac/Crop/ShootingReferenceEditing.hpp"
#include "Platform/Undo/UndoableChange.hpp"
#include "Shared/Crop/StandardizationLassoAnalysis.hpp"
#include "Shared/Crop/StandardizationLassoDraftEditing.hpp"

namespace kelmora {

namespace Edit = StandardizationLassoDraftEditing;

ShootingReferenceTracing::ShootingReferenceTracing(ShootingReferenceEditing& editing) : editing_(editing) {}

ShootingReferenceTracing::~ShootingReferenceTracing() {
  // The undo steps hold a plain pointer to this object, so they are cut loose before its members
  // go.
  dropDraftSteps();
  // The surface may still hold the session for a moment: nothing it delivers reaches this object.
  if (session_) {
    session_->onBusy = nullptr;
    session_->dropRoutes();
  }
}

void ShootingReferenceTracing::dropDraftSteps() {
  if (!draftSteps_) return;
  // Both functions of a step test `owner`, so a step that is still held somewhere after this does
  // nothing.
  draftSteps_->owner = nullptr;
  if (UndoManager* manager = editing_.undoManager()) manager->removeAllActions(draftSteps_.get());
  draftSteps_.reset();
}

void ShootingReferenceTracing::showPhoto() {
  // A drawing's steps belong to the photo it was drawn on.
  dropDraftSteps();
  if (session_) {
    session_->onBusy = nullptr;
    session_->dropRoutes();
  }
  // Dropping the photo's session cancels its search and its preparation; its routes never come back.
  session_ = ReferenceLassoSession::make();
  // The lambda holds a plain `this`, which is why `onBusy` is cleared before a session is let go.
  // Going idle without an analysis is not reported as analysed.
  session_->onBusy = [this](bool busy) {
    if (!busy && session_ && session_->analysis && onAnalysed) onAnalysed();
  };
  // The new session has prepared nothing, so even the picture analysed last must pass the test in
  // `analyse` again.
  analysedPicture_ = 0;
  // Dropped routes never call back to count themselves down. A count left above zero would hold
  // back the writes of this photo's outlines.
  pendingRoutes_ = 0;
  showReference();
}

void ShootingReferenceTracing::showReference() {
  const auto& reference = editing_.reference();
  lasso_->draft =
      reference && reference->contour ? Edit::draft(*reference->contour) : StandardizationLassoDraft{};
  brush_->mask = reference && reference->referenceBrush ? *reference->referenceBrush
                                                        : StandardizationReferenceBrushMask{};
  brush_->live.clear();
  selected_.reset();
  // Routes already asked for still come back and count down. With the flag lowered, the last of
  // them does not write the outline just loaded back to the reference.
  outlineDirty_ = false;
  outlineKept_ = false;
  changed();
}

void ShootingReferenceTracing::writeFailed() {
  // Raised before the question is asked, since `outlineUnsaved` answers false without it;
  // `showReference` lowers it again when there is nothing to keep.
  outlineKept_ = true;
  if (!outlineUnsaved()) return showReference();
  // Its strokes go back to what is stored; the outline stays as traced.
  const auto& reference = editing_.reference();
  brush_->mask = reference && reference->referenceBrush ? *reference->referenceBrush
                                                        : StandardizationReferenceBrushMask{};
  brush_->live.clear();
  changed();
}

bool ShootingReferenceTracing::outlineUnsaved() const {
  if (!outlineKept_ || lasso_->draft.phase != StandardizationLassoPhase::closed) return false;
  const auto contour = Edit::contour(lasso_->draft);
  const auto shown = contour ? contour->stored() : std::nullopt;
  if (!shown) return false;
  const auto& reference = editing_.reference();
  // Compared in stored form, the form the reference holds. The kept flag stays up after a later
  // write, so it is this comparison that turns false once the reference has the same contour.
  return !reference || reference->contour != shown;
}

void ShootingReferenceTracing::saveAgain() {
  // Goes the way of any other edit, so it too waits for routes still owed.
  if (outlineUnsaved()) outlineEdited();
}

void ShootingReferenceTracing::analyse(const ImageBitmapRef& picture) {
  if (!session_ || !picture || picture->id() == analysedPicture_) return;
  // Noted before the preparation starts, so repeated calls with the same picture ask for it once.
  analysedPicture_ = picture->id();
  session_->prepare(picture, StandardizationLassoAnalysis::defaultMaxEdge);
}

void ShootingReferenceTracing::stopLive() {
  if (session_) session_->cancelPreview();
}

void ShootingReferenceTracing::changed() {
  ++lasso_->tick;
  ++brush_->tick;
  if (onChanged) onChanged();
}

void ShootingReferenceTracing::routeSegments(const std::vector<int>& segments) {
  // Without a picture being analysed there is nothing to route on: the segments stay straight.
  if (!session_ || (!session_->analysis && !session_->isPreparing())) return;
  auto& draft = lasso_->draft;
  for (const int s : segments) {
    const auto index = static_cast<std::size_t>(s);
    const PhotoCropPoint from = draft.anchors[index];
    // The closing segment wraps round: with four anchors, segment 3 runs from anchor 3 to anchor
    // 0.
    const PhotoCropPoint to = draft.anchors[index + 1 < draft.anchors.size() ? index + 1 : 0];
    ++pendingRoutes_;
    // Routes still owed when the photo or this object goes are dropped (`dropRoutes`).
    session_->route(from, to, [this, from, to](std::vector<PhotoCropPoint> points) {
      // Counts replies, not successes: a route that no longer fits the draft must still release
      // the waiting write.
      --pendingRoutes_;
      // Matched by its two end points, not by segment number, because edits made during the search
      // may have renumbered the segments.
      if (Edit::route(lasso_->draft, from, to, std::move(points))) changed();
      saveOutlineWhenRouted();
    });
  }
}

// The live segment the session shows for a segment, when it followed the photo: a segment of two points
// is the straight stand-in of a search that failed or could not run, which a route may still find.
std::optional<std::vector<PhotoCropPoint>> ShootingReferenceTracing::foundLive(PhotoCropPoint from,
                                                                               PhotoCropPoint to) const {
  if (!session_) return std::nullopt;
  auto live = session_->livePoints(from, to);
  if (live && live->size() <= 2) live.reset();
  return live;
}

void ShootingReferenceTracing::place(PhotoCropPoint point, bool straight) {
  auto& draft = lasso_->draft;
  if (draft.phase == StandardizationLassoPhase::closed) return;
  std::optional<std::vector<PhotoCropPoint>> live;
  if (!draft.anchors.empty() && !straight) live = foundLive(draft.anchors.back(), point);
  // Decided before the anchor goes in: the first anchor has no segment leading to it, and
  // afterwards the list is no longer empty.
  const bool routeIt = !draft.anchors.empty() && !straight && !live;
  Edit::place(draft, point, straight, live.value_or(std::vector<PhotoCropPoint>{}));
  if (routeIt) routeSegments({static_cast<int>(draft.segments.size()) - 1});
  changed();
}

void ShootingReferenceTracing::close(bool straight) {
  auto& draft = lasso_->draft;
  if (draft.anchors.empty()) return;
  std::optional<std::vector<PhotoCropPoint>> live;
  if (!straight) live = foundLive(draft.anchors.back(), draft.anchors.front());
  if (!Edit::close(draft, straight, live.value_or(std::vector<PhotoCropPoint>{}))) return;
  if (session_) session_->cancelPreview();
  if (!straight && !live) routeSegments({static_cast<int>(draft.segments.size()) - 1});
  changed();
  outlineEdited();
}

void ShootingReferenceTracing::move(int index, PhotoCropPoint point) {
  routeSegments(Edit::move(lasso_->draft, index, point));
  changed();
  // An outline still being drawn is not written; its edits stay in the box.
  if (lasso_->draft.phase == StandardizationLassoPhase::closed) outlineEdited();
}

void ShootingReferenceTracing::insert(int segment, PhotoCropPoint point) {
  const auto added = Edit::insert(lasso_->draft, segment, point);
  if (!added) return;
  selected_ = added;
  changed();
  if (lasso_->draft.phase == StandardizationLassoPhase::closed) outlineEdited();
}

void ShootingReferenceTracing::select(std::optional<int> index) {
  selected_ = index;
}

void ShootingReferenceTracing::removeSelected() {
  auto& draft = lasso_->draft;
  // `select` takes an index unchecked and the draft may have shrunk since, so the range is tested
  // here.
  if (!selected_ || *selected_ < 0 || static_cast<std::size_t>(*selected_) >= draft.anchors.size()) return;
  const bool closed = draft.phase == StandardizationLassoPhase::closed;
  const int index = *std::exchange(selected_, std::nullopt);
  if (closed && draft.anchors.size() <= 3) {
    // An outline needs three anchors: taking one of them takes the outline.
    const bool asked = editing_.setContour(std::nullopt);
    if (asked) lasso_->draft = {};
    if (!asked) showReference();
    changed();
    if (!asked && onSaved) onSaved(false);
    return;
  }
  routeSegments(Edit::remove(draft, index));
  changed();
  if (closed) outlineEdited();
}

void ShootingReferenceTracing::discardOpenOutline() {
  stopLive();
  auto& draft = lasso_->draft;
  if (draft.phase != StandardizationLassoPhase::drawing || draft.anchors.empty()) return;
  if (!draftSteps_) draftSteps_ = std::make_shared<DraftSteps>(DraftSteps{this});
  // The first function reads the draft as it stands, the second puts a given one back.
  UndoableChange::registerChange<DraftSteps, StandardizationLassoDraft>(
      editing_.undoManager(), draftSteps_, editing_.undoName(), draft,
      [](DraftSteps& steps) {
        return steps.owner ? steps.owner->lasso_->draft : StandardizationLassoDraft{};
      },
      [](DraftSteps& steps, const StandardizationLassoDraft& state) {
        if (!steps.owner) return;
        // The live segment starts at the last anchor of the draft about to be replaced.
        steps.owner->stopLive();
        steps.owner->lasso_->draft = state;
        steps.owner->selected_.reset();
        steps.owner->changed();
      });
  // Cleared only after the step is registered, which is given the draft as it was drawn.
  draft = {};
  selected_.reset();
  changed();
}

void ShootingReferenceTracing::outlineEdited() {
  outlineDirty_ = true;
  saveOutlineWhenRouted();
}

void ShootingReferenceTracing::saveOutlineWhenRouted() {
  // With two routes owed at closing, the calls see 2, then 1, then 0, and only the last one
  // writes.
  if (!outlineDirty_ || pendingRoutes_ > 0) return;
  outlineDirty_ = false;
  const auto contour = Edit::contour(lasso_->draft);
  if (!contour) return;
  // The write's outcome comes from the editing state; only a contour it refuses is told here.
  if (!editing_.setContour(contour)) {
    showReference();
    if (onSaved) onSaved(false);
  }
}

void ShootingReferenceTracing::commitBrush(StandardizationBrushMode mode) {
  auto live = std::exchange(brush_->live, {});
  if (live.empty()) return changed();
  StandardizationBrushStroke stroke{{}, brush_->liveRadiusNormalized, mode};
  for (const auto& p : live) stroke.points.push_back({p.x, p.y});
  // A copy takes the new stroke, so the shown mask changes only to what the reference holds after
  // the request; a refused stroke disappears.
  auto mask = brush_->mask;
  mask.strokes.push_back(std::move(stroke));
  const bool asked = editing_.setBrush(mask);
  // What is shown is what the file keeps: thinned, the latest strokes only.
  const auto& reference = editing_.reference();
  brush_->mask = reference && reference->referenceBrush ? *reference->referenceBrush
                                                        : StandardizationReferenceBrushMask{};
  changed();
  if (!asked && onSaved) onSaved(false);
}

}  // namespace kelmora
