/*
 * Turns mouse input on the strip into selection changes, pick and reject marks, group folding,
 * drags and a context menu. A left press records what lies under the pointer in press_; a move may
 * turn a press on a cell into a drag, and otherwise the release carries out the recorded action.
 * Hover is tracked in hovered_ while the left button is up. Hit tests give an index into
 * engine_.entries(), and a cell entry's photo is in turn an index into items_.
 */
#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"

#include <QMenu>
#include <QMouseEvent>

#include <cmath>

#include "Mac/Filmstrip/Views/FilmstripContextMenu.hpp"
#include "Mac/Foundation/Views/FilmstripThumbPainter.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

namespace kelmora {

void ShootingFilmstripView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  // Dropped before the hit test, so a press on empty space leaves nothing for the release to act
  // on.
  press_.reset();
  const auto hit = hitEntry(event->position());
  if (!hit) return;
  const auto& entry = engine_.entries()[*hit];
  Press press;
  press.entry = *hit;
  press.position = event->position();
  press.modifiers = event->modifiers();
  switch (entry.kind) {
    case FilmstripLayoutEngine::Kind::cell: {
      // The id is recorded, not the items_ index, so the click still means the same photo if the
      // items change before the release.
      press.photoID = items_[entry.photo].id;
      const QRectF rect = toViewport(entry.frame);
      // The event is in viewport coordinates, so the entry's frame is converted before the test. A
      // press outside both rectangles leaves the target at its default.
      if (FilmstripThumbPainter::pickRect(rect).contains(event->position())) {
        press.target = Press::Target::pick;
      } else if (FilmstripThumbPainter::rejectRect(rect).contains(event->position())) {
        press.target = Press::Target::reject;
      }
      break;
    }
    case FilmstripLayoutEngine::Kind::header:
    case FilmstripLayoutEngine::Kind::marker:
      press.target = Press::Target::group;
      break;
    case FilmstripLayoutEngine::Kind::endZone:
      // Acts on the press itself and returns before press_ is set, so the matching release does
      // nothing.
      context_.workspace()->model()->selection().clearPhotoSelection();
      return;
  }
  press_ = press;
}

void ShootingFilmstripView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    std::optional<std::string> hovered;
    if (const auto hit = hitEntry(event->position())) {
      const auto& entry = engine_.entries()[*hit];
      // Headers, markers and the end zone leave hovered empty, so moving onto one of them clears
      // the highlight.
      if (entry.kind == FilmstripLayoutEngine::Kind::cell) hovered = items_[entry.photo].id;
    }
    if (hovered != hovered_) {
      hovered_ = hovered;
      viewport()->update();
    }
    return;
  }
  // A press on a pick or reject mark or on a group never becomes a drag; its release acts however
  // far the pointer has moved.
  if (!press_ || press_->target != Press::Target::cell) return;
  const QPointF travel = event->position() - press_->position;
  // Straight-line distance from the press: 3 across and 4 down counts as 5.
  const double distance = std::hypot(travel.x(), travel.y());
  if (!FilmstripPointer::shouldBeginDrag(distance, canReorder())) return;
  const auto& model = *context_.workspace()->model();
  std::vector<std::string> visible;
  visible.reserve(items_.size());
  for (const auto& item : items_) visible.push_back(item.id);
  const auto ids = FilmstripPointer::draggedIDs(press_->photoID, visible, model.selectedPhotoIDs.value());
  // Copied because the reset below destroys the press that holds the string, and startDrag still
  // needs it.
  const std::string pressed = press_->photoID;
  press_.reset();  // a drag is never also a click
  if (startDrag) startDrag(ids, pressed);
}

void ShootingFilmstripView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !press_) return;
  // Works on a copy so that press_ is already empty while the action runs, even if the action
  // leads back into this view.
  const Press press = *press_;
  press_.reset();
  auto& model = *context_.workspace()->model();
  switch (press.target) {
    case Press::Target::cell:
      click(press.photoID, press.modifiers);
      break;
    case Press::Target::pick:
      model.marks().applyPick({press.photoID});
      break;
    case Press::Target::reject:
      model.marks().applyReject({press.photoID});
      break;
    case Press::Target::group: {
      const auto& entry = engine_.entries()[press.entry];
      // A negative group index means the entry has no group, so both checks must come before the
      // lookup.
      if (grouping_ && entry.group >= 0) toggleGroup(grouping_->groups[entry.group].id());
      break;
    }
    case Press::Target::endZone:
      break;
  }
}

void ShootingFilmstripView::click(const std::string& photoID, Qt::KeyboardModifiers modifiers) {
  auto& model = *context_.workspace()->model();
  model.log().debug("MAC SHOOT THUMB select id=" + photoID);
  // On macOS, Qt by default reports the Command key as ControlModifier.
  const bool command = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  // Shift is tested first, so Shift with Command selects a range and passes Command on as a flag.
  // Only a click with neither key can reach the compare branch.
  if (shift) {
    model.selection().selectPhotoRange(photoID, command, FilmstripSelectionOrigin::thumbnailClick);
  } else if (command) {
    model.selection().togglePhotoSelection(photoID, FilmstripSelectionOrigin::thumbnailClick);
  } else if (ShootingViewerPart* viewer = context_.viewer(); viewer && viewer->compareFocusSide()) {
    // Comparing: the photo goes into the focused pane and the selection stays as it is.
    model.selection().noteFilmstripClickWithoutSelection();
    viewer->assignCompareSide(photoID, *viewer->compareFocusSide());
  } else {
    model.selection().selectOnlyPhoto(photoID, FilmstripSelectionOrigin::thumbnailClick);
  }
}

// Moves stop arriving once the pointer is outside, so the last highlight has to be cleared here.
void ShootingFilmstripView::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  if (hovered_) {
    hovered_.reset();
    viewport()->update();
  }
}

std::unique_ptr<QMenu> ShootingFilmstripView::buildContextMenu(const std::string& photoID) {
  layoutEngine();
  const int index = photoIndex(photoID);
  // A negative index means the photo is not in the strip; callers must expect a null menu.
  if (index < 0) return nullptr;
  auto menu = std::make_unique<QMenu>();
  FilmstripContextMenu::fill(*menu, context_, items_[index], items_);
  return menu;
}

void ShootingFilmstripView::contextMenuEvent(QContextMenuEvent* event) {
  const auto hit = hitEntry(event->pos());
  if (!hit || engine_.entries()[*hit].kind != FilmstripLayoutEngine::Kind::cell) return;
  const std::string id = items_[engine_.entries()[*hit].photo].id;
  auto menu = buildContextMenu(id);
  if (!menu) return;
  // Runs only once a menu exists, so the selection stays untouched when none could be built.
  context_.workspace()->model()->selection().prepareContextSelection(id);
  // popup() returns at once, so a unique_ptr would delete the menu while it is on screen.
  // Ownership passes to the delete-on-close attribute instead.
  QMenu* shown = menu.release();
  shown->setAttribute(Qt::WA_DeleteOnClose);
  shown->popup(event->globalPos());
}

}  // namespace kelmora
