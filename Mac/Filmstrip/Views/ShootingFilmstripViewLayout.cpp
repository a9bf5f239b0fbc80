#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"

namespace kelmora {

const FilmstripLayoutEngine& ShootingFilmstripView::layoutEngine() {
  if (dirty_) refreshLayout();
  return engine_;
}

void ShootingFilmstripView::refreshLayout() {
  if (!refreshItemsInPlace()) rebuild();
}

bool ShootingFilmstripView::refreshItemsInPlace() {
  // A mark, a thumbnail or a modification date changes what a cell shows, not where any cell lies:
  // in a strip of 10,000 photos laying every cell out again and re-indexing them cost most of a pick.
  const bool vertical = placement_ == FilmstripPlacement::leading;
  if (!laidOut_ || engine_.vertical() != vertical) return false;
  const auto& model = *context_.workspace()->model();
  auto order = model.filters().visibleFilmstripOrder();
  if (order.items.size() != items_.size() || order.grouping != grouping_) return false;
  // One pass: most items are unchanged (a mark touches one), and an equal item needs neither the layout
  // check nor a copy; only the cells that changed are painted again.
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const auto& next = *order.items[i];
    const auto& shown = items_[i];
    if (next == shown) continue;
    if (next.id != shown.id || next.pixelWidth != shown.pixelWidth || next.pixelHeight != shown.pixelHeight ||
        next.orientation != shown.orientation) {
      return false;
    }
    changed.push_back(i);
  }
  dirty_ = false;
  for (const std::size_t i : changed) {
    items_[i] = *order.items[i];
    updateCell(static_cast<int>(i));
  }
  return true;
}

void ShootingFilmstripView::rebuild() {
  dirty_ = false;
  laidOut_ = true;
  viewport()->update();
  ++layoutPasses_;
  auto& model = *context_.workspace()->model();
  // Cells change length as their photos' sizes become known: keep what the user sees where it is, the
  // selected photo when it is on screen, else the first photo shown. A new axis starts afresh.
  std::optional<std::pair<std::string, double>> anchor;
  bool selectedWasShown = false;
  const bool sameAxis = engine_.vertical() == (placement_ == FilmstripPlacement::leading);
  if (const auto range = engine_.photoRange(offset(), offset() + viewportLength()); range && sameAxis) {
    int index = range->first;
    const auto selected = model.selectedPhotoID.value();
    if (const int at = selected ? photoIndex(*selected) : -1; at >= range->first && at <= range->second) {
      index = at;
    }
    if (const auto frame = engine_.cellFrame(index); frame && index < static_cast<int>(items_.size())) {
      anchor.emplace(items_[index].id, frame->start(engine_.vertical()) - offset());
      const bool vertical = engine_.vertical();
      selectedWasShown = selected && items_[index].id == *selected && frame->start(vertical) >= offset() &&
                         frame->end(vertical) <= offset() + viewportLength();
    }
  }
  auto layout = model.filters().visibleFilmstripLayout();
  items_ = std::move(layout.items);
  grouping_ = std::move(layout.grouping);
  indexOf_.clear();
  FilmstripLayoutEngine::Input input;
  input.placement = placement_;
  const bool vertical = placement_ == FilmstripPlacement::leading;
  input.extent = vertical ? viewport()->width() : viewport()->height();
  input.columnsPreference = columnsPreference_;
  input.photos.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const auto& item = items_[i];
    indexOf_.emplace(item.id, static_cast<int>(i));
    input.photos.push_back({item.id, item.pixelWidth, item.pixelHeight, item.orientation});
  }
  if (grouping_) {
    std::vector<FilmstripLayoutEngine::Group> groups;
    for (const auto& group : grouping_->groups) {
      FilmstripLayoutEngine::Group g{group.id(), {}};
      for (const auto& id : group.photoIDs) {
        if (auto it = indexOf_.find(id); it != indexOf_.end()) g.photos.push_back(it->second);
      }
      groups.push_back(std::move(g));
    }
    input.groups = std::move(groups);
  }
  input.collapsed = collapsed_;
  engine_ = FilmstripLayoutEngine(std::move(input));
  updateScrollBars();
  if (anchor) {
    if (const auto frame = engine_.cellFrame(photoIndex(anchor->first))) {
      QScrollBar* bar = engine_.vertical() ? verticalScrollBar() : horizontalScrollBar();
      const double target = frame->start(engine_.vertical()) - anchor->second;
      bar->setValue(std::clamp(static_cast<int>(std::lround(target)), bar->minimum(), bar->maximum()));
      // A selected photo that grew past the edge is brought back in whole.
      if (selectedWasShown) scrollToShow(photoIndex(anchor->first), 0);
    }
  }
  afterScroll();
}

void ShootingFilmstripView::updateScrollBars() {
  const bool vertical = engine_.vertical();
  QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  QScrollBar* other = vertical ? horizontalScrollBar() : verticalScrollBar();
  const double length = vertical ? viewport()->height() : viewport()->width();
  bar->setRange(0, std::max(0, static_cast<int>(std::ceil(engine_.contentLength() - length))));
  bar->setPageStep(std::max(1, static_cast<int>(length)));
  bar->setSingleStep(static_cast<int>(FilmstripViewportWindow::rowStride));
  other->setRange(0, 0);
}

double ShootingFilmstripView::offset() const {
  return engine_.vertical() ? verticalScrollBar()->value() : horizontalScrollBar()->value();
}

double ShootingFilmstripView::viewportLength() const {
  return engine_.vertical() ? viewport()->height() : viewport()->width();
}

FilmstripRect ShootingFilmstripView::contentViewport() const {
  if (engine_.vertical()) return {0, offset(), static_cast<double>(viewport()->width()), viewportLength()};
  return {offset(), 0, viewportLength(), static_cast<double>(viewport()->height())};
}

QRectF ShootingFilmstripView::toViewport(const FilmstripRect& f) const {
  if (engine_.vertical()) return {f.x, f.y - offset(), f.width, f.height};
  return {f.x - offset(), f.y, f.width, f.height};
}

QPointF ShootingFilmstripView::toContent(const QPointF& p) const {
  return engine_.vertical() ? QPointF(p.x(), p.y() + offset()) : QPointF(p.x() + offset(), p.y());
}

std::optional<QRectF> ShootingFilmstripView::cellRect(const std::string& photoID) {
  const auto frame = engine_.cellFrame(photoIndex(photoID));
  if (!frame) return std::nullopt;
  return toViewport(*frame);
}

std::optional<int> ShootingFilmstripView::hitEntry(const QPointF& viewportPoint) {
  layoutEngine();
  const QPointF content = toContent(viewportPoint);
  return engine_.hit(content.x(), content.y(), offset());
}

void ShootingFilmstripView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  rebuild();
  // A reveal that found no viewport to plan against completes once there is one.
  const auto& model = *context_.workspace()->model();
  if (revealPending(model) && viewportLength() > 1) {
    revealOnNextTurn(FilmstripRevealReason::selectionChangeLayoutRetry);
  }
}

void ShootingFilmstripView::scrollContentsBy(int, int) {
  afterScroll();
  viewport()->update();
}

void ShootingFilmstripView::afterScroll() {
  // The content length per photo before the viewport: the model divides the offset by it, so it must
  // land on the first photo shown even where cells differ in length (aspect-sized cells along a bottom
  // strip, group headers, two columns). Half a photo more keeps the rounding down on that photo.
  const int columns = std::max(1, engine_.columns());
  double stride = (engine_.cellSize() + FilmstripLayoutEngine::spacing) / columns;
  const auto range = engine_.photoRange(offset(), offset() + viewportLength());
  if (range && range->first > 0 && offset() > 0) stride = offset() / (range->first + 0.5);
  hardware_.note({offset(), stride, !engine_.vertical()});
  updateBindings();
  reportViewport();
}

}  // namespace kelmora
