/*
 * Takes a filmstrip drag from its first hover to the reorder it commits. acceptedIDs decides
 * whether the drag may land at all, and placementAt turns the pointer position into a place among
 * the photos. Hovering keeps that place in drop_, which the paint code reads to draw the insertion
 * bar; leaving or dropping clears it. The drop checks the IDs again rather than relying on the
 * earlier moves.
 */
#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"

#include <QMimeData>
#include <QMouseEvent>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"

namespace kelmora {

std::optional<std::vector<std::string>> ShootingFilmstripView::acceptedIDs(const QDropEvent* event) const {
  // Only a drag this process started may reorder the shooting; another program's drag of the same type
  // is refused however well formed its IDs are.
  if (!fromThisProcess || !fromThisProcess(*event) || !canReorder()) return std::nullopt;
  const QMimeData* mime = event->mimeData();
  const QString type = QString::fromStdString(FilmstripReorderPayload::typeIdentifier());
  if (!mime || !mime->hasFormat(type)) return std::nullopt;
  const QByteArray bytes = mime->data(type);
  // The view points into bytes, so bytes must stay alive until the IDs have been parsed.
  auto ids = FilmstripReorderPayload::ids(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!ids || ids->empty()) return std::nullopt;
  // Every ID must name a photo the strip shows.
  for (const auto& id : *ids) {
    if (!indexOf_.contains(id)) return std::nullopt;
  }
  return ids;
}

std::optional<FilmstripDropPlacement> ShootingFilmstripView::placementAt(const QPointF& viewportPoint) {
  const auto hit = hitEntry(viewportPoint);
  // Between entries, and over headers or markers, the last placement stands, so the insertion bar
  // does not flicker as the pointer crosses a gap.
  if (!hit) return drop_;
  const auto& entry = engine_.entries()[*hit];
  if (entry.kind == FilmstripLayoutEngine::Kind::endZone) {
    // The end zone places after the last photo; an empty strip has no photo to name.
    return FilmstripDropPlacement::endZone(items_.empty() ? std::nullopt : std::optional(items_.back().id));
  }
  if (entry.kind != FilmstripLayoutEngine::Kind::cell) return drop_;
  const QPointF content = toContent(viewportPoint);
  const bool vertical = engine_.vertical();
  // Distance from the cell's leading edge along the scroll axis: in a vertical strip, a cell
  // starting at 300 and a pointer at content y 340 give 40.
  const double local = (vertical ? content.y() : content.x()) - entry.frame.start(vertical);
  // A frame of length 1 or less cannot be divided into meaningful parts, so the standard row
  // height stands in.
  const double length =
      entry.frame.length(vertical) > 1 ? entry.frame.length(vertical) : FilmstripViewportWindow::rowHeight;
  const int next = entry.photo + 1;
  const std::optional<std::string> nextID =
      next < static_cast<int>(items_.size()) ? std::optional(items_[next].id) : std::nullopt;
  return FilmstripDragBridge::placement(items_[entry.photo].id, nextID, local, length);
}

void ShootingFilmstripView::noteDropHover(const std::optional<FilmstripDropPlacement>& placement) {
  if (placement == drop_) return;
  drop_ = placement;
  viewport()->update();
}

// An enter is the first move over the strip, once its layout is current.
void ShootingFilmstripView::dragEnterEvent(QDragEnterEvent* event) {
  layoutEngine();
  dragMoveEvent(event);
}

void ShootingFilmstripView::dragMoveEvent(QDragMoveEvent* event) {
  if (!acceptedIDs(event)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  noteDropHover(placementAt(event->position()));
}

void ShootingFilmstripView::dragLeaveEvent(QDragLeaveEvent* event) {
  event->accept();
  noteDropHover(std::nullopt);
}

void ShootingFilmstripView::dropEvent(QDropEvent* event) {
  const auto ids = acceptedIDs(event);
  // Must come before drop_ is cleared below: over a gap or a header placementAt falls back on
  // drop_, and the drop would otherwise be refused.
  const auto placement = placementAt(event->position());
  noteDropHover(std::nullopt);
  if (!ids || !placement || !FilmstripDragBridge::commitsReorder(true, *ids)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  context_.workspace()->model()->order().reorderVisibleFilmstrip(*ids, placement->target.beforeID);
}

}  // namespace kelmora
