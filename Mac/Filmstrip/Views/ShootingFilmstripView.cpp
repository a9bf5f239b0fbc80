#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>

#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Filmstrip/Views/FilmstripAccessibility.hpp"
#include "Mac/Filmstrip/Views/FilmstripContextMenu.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/FilmstripThumbPainter.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Foundation/Views/ShootingKeyCap.hpp"
#include "Mac/Foundation/Views/ShootingReviewMarkPair.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Keyboard/ShootingReviewKeyCaps.hpp"
#include "Shared/Filmstrip/FilmstripEnsureVisiblePlanner.hpp"
#include "Shared/Filmstrip/FilmstripThumbWindow.hpp"
#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"
#include "Shared/Filmstrip/FilmstripVisibleViewport.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSort.hpp"
#include "Shared/Workspace/ShootingOpenSelectionPolicy.hpp"
#include "Shared/Workspace/ShootingReviewKeys.hpp"

namespace kelmora {

namespace {

const QColor kAccent(10, 132, 255);

QImage viewOf(const ShootingDisplayImage& image) {
  if (!image.bitmap || image.bitmap->width() < 1 || image.bitmap->height() < 1) return {};
  const ImageBitmap& bitmap = *image.bitmap;
  return QImage(bitmap.pixels().data(), bitmap.width(), bitmap.height(),
                static_cast<qsizetype>(bitmap.stride()), QImage::Format_ARGB32_Premultiplied);
}

// The model asked for a reveal that nothing has answered yet.
bool revealPending(const ImageCaptureBackgroundShootingService& model) {
  const auto pending = model.filmstripEnsureVisiblePendingGeneration();
  return pending && *pending == model.filmstripEnsureVisibleGeneration();
}

bool revealPendingFor(const ImageCaptureBackgroundShootingService& model, std::int64_t generation) {
  return revealPending(model) && model.filmstripEnsureVisibleGeneration() == generation;
}

constexpr double kGlideSeconds = 0.2;
constexpr auto kGlideFrame = std::chrono::milliseconds(16);

}  // namespace

ShootingFilmstripView::ShootingFilmstripView(ShootingLiveViewContext& context, QWidget* parent)
    : QAbstractScrollArea(parent), context_(context) {
  attachFilmstripAccessibility(this);
  setAccessibleName("kelmora.filmstrip.scroll");
  setFrameShape(QFrame::NoFrame);
  viewport()->setMouseTracking(true);
  viewport()->setAcceptDrops(true);
  viewport()->setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
  fromThisProcess = [](const QDropEvent& event) { return event.source() != nullptr; };
  startDrag = [this](const std::vector<std::string>& ids, const std::string& pressedID) {
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    const std::string payload = FilmstripReorderPayload::data(ids);
    mime->setData(QString::fromStdString(FilmstripReorderPayload::typeIdentifier()),
                  QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
    mime->setText(QString::fromStdString(pressedID));
    drag->setMimeData(mime);
    if (auto it = bound_.find(pressedID); it != bound_.end() && !it->second.qimage.isNull()) {
      drag->setPixmap(QPixmap::fromImage(it->second.qimage.scaled(96, 96, Qt::KeepAspectRatio)));
    }
    drag->exec(Qt::MoveAction);
  };
  auto& model = *context_.workspace()->model();
  modelSubscription_ = model.objectWillChange().subscribe([this] { modelChanged(); });
  // The model derives its visible window from this strip's offset.
  model.components().readScrollProbe =
      [weak = std::weak_ptr<bool>(alive_),
       this]() -> std::optional<ImageCaptureBackgroundShootingService::Components::ScrollProbe> {
    if (weak.expired()) return std::nullopt;
    const auto probe = hardware_.read();
    if (!probe) return std::nullopt;
    return ImageCaptureBackgroundShootingService::Components::ScrollProbe{probe->offset, probe->itemStride};
  };
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ShootingFilmstripView::~ShootingFilmstripView() {
  alive_.reset();
  unbindAll();
}

void ShootingFilmstripView::setStrip(FilmstripPlacement placement, int columnsPreference, bool live) {
  const bool moved = placement != placement_;
  placement_ = placement;
  columnsPreference_ = columnsPreference;
  const bool vertical = placement_ == FilmstripPlacement::leading;
  setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
  dirty_ = true;
  rebuild();
  // A live size change only lays the cells out again; a finished one reveals the selection as well.
  if (moved || !live) revealOnNextTurn(FilmstripRevealReason::placementToken);
}

void ShootingFilmstripView::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  const auto& model = *context_.workspace()->model();
  const auto pending = model.filmstripEnsureVisiblePendingGeneration();
  const bool opening = ShootingOpenSelectionPolicy::requiresEnsureVisibleOnWorkspaceAppear &&
                       model.filmstripSelectionOrigin() == FilmstripSelectionOrigin::shootingOpen;
  if ((!opening && !pending) || !model.selectedPhotoID.value()) return;
  const std::int64_t remembered = model.filmstripEnsureVisibleGeneration();
  QPointer<ShootingFilmstripView> self(this);
  DispatchQueue::main().async([self, remembered] {
    if (!self) return;
    const auto& m = *self->context_.workspace()->model();
    const auto now = m.filmstripEnsureVisiblePendingGeneration();
    // A newer selection that asked for nothing (a click) has taken over since.
    if (m.filmstripSelectionOrigin() != FilmstripSelectionOrigin::shootingOpen && now != remembered) return;
    self->reveal(FilmstripRevealReason::workspaceAppear);
  });
}

void ShootingFilmstripView::revealOnNextTurn(FilmstripRevealReason reason) {
  QPointer<ShootingFilmstripView> self(this);
  DispatchQueue::main().async([self, reason] {
    if (self && self->context_.workspace()->model()->selectedPhotoID.value()) self->reveal(reason);
  });
}

void ShootingFilmstripView::modelChanged() {
  // The model announces before it stores: read it on the next turn, once per burst of changes. That
  // turn repaints only the cells the change touched; the application runs it ahead of the window's
  // pending repaint, so those cells still land in the frame of this change with the rest of the window.
  dirty_ = true;
  if (changePosted_) return;
  changePosted_ = true;
  QPointer<ShootingFilmstripView> self(this);
  DispatchQueue::main().async([self] {
    if (!self) return;
    self->changePosted_ = false;
    self->reactToModel();
  });
}

void ShootingFilmstripView::reactToModel() {
  auto& model = *context_.workspace()->model();
  if (model.reviewingLiveSessionID.value() != lastReviewed_) {
    lastReviewed_ = model.reviewingLiveSessionID.value();
    collapsed_.clear();
    laidOut_ = false;  // the folded groups changed: no cell can be assumed in place
    dirty_ = true;
  }
  const auto selected = model.selectedPhotoID.value();
  const bool selectionMoved = selected != lastSelected_;
  lastSelected_ = selected;
  if (dirty_) refreshLayout();
  // Selecting a photo of a folded group unfolds it.
  if (selectionMoved && selected && grouping_) {
    for (const auto& group : grouping_->groups) {
      if (collapsed_.contains(group.id()) &&
          std::find(group.photoIDs.begin(), group.photoIDs.end(), *selected) != group.photoIDs.end()) {
        collapsed_.erase(group.id());
        rebuild();
        break;
      }
    }
  }
  const auto sort = model.filmstripSort.value();
  if (lastSort_ && sort != *lastSort_) {
    noteDropHover(std::nullopt);
    if (selected) reveal(FilmstripRevealReason::filmstripSort);
  }
  lastSort_ = sort;
  // A selection change (or a new request for the same photo) that asks to be revealed.
  const auto generation = model.filmstripEnsureVisibleGeneration();
  const bool asked = generation != lastGeneration_;
  lastGeneration_ = generation;
  if ((selectionMoved || asked) && selected && revealPending(model)) revealAfterSelectionChange();
  const auto latest = model.latestReceivedPhotoID.value();
  if (latest != lastLatest_) {
    lastLatest_ = latest;
    // Only a photo that passes the filters is in the layout, so only such a photo is followed.
    if (latest && model.followLatest.value()) {
      if (engine_.cellFrame(photoIndex(*latest))) glideTo(*latest);
    }
  }
  updateChangedCells();
}

void ShootingFilmstripView::updateChangedCells() {
  const auto& model = *context_.workspace()->model();
  CellInputs now{model.selectedPhotoID.value(), model.selectedPhotoIDs.value(), model.photoCrops.value(),
                 context_.workspace()->thumbnails()->missingOriginals().paths};
  if (!shownInputs_ || now.crops != shownInputs_->crops || now.missing != shownInputs_->missing) {
    viewport()->update();
    shownInputs_ = std::move(now);
    return;
  }
  // A selection that moved repaints the cells it left and the cells it reached; a change of thousands
  // repaints the strip once instead.
  std::vector<std::string> touched;
  std::set_symmetric_difference(now.selected.begin(), now.selected.end(), shownInputs_->selected.begin(),
                                shownInputs_->selected.end(), std::back_inserter(touched));
  if (now.primary != shownInputs_->primary) {
    if (now.primary) touched.push_back(*now.primary);
    if (shownInputs_->primary) touched.push_back(*shownInputs_->primary);
  }
  shownInputs_ = std::move(now);
  constexpr std::size_t kCellsRepaintedOneByOne = 64;
  if (touched.size() > kCellsRepaintedOneByOne) {
    viewport()->update();
    return;
  }
  for (const auto& id : touched) updateCell(photoIndex(id));
}

void ShootingFilmstripView::updateCell(int index) {
  if (const auto frame = engine_.cellFrame(index)) viewport()->update(toViewport(*frame).toAlignedRect());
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
  auto layout = model.visibleFilmstripLayout();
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

const FilmstripLayoutEngine& ShootingFilmstripView::layoutEngine() {
  if (dirty_) refreshLayout();
  return engine_;
}

const std::vector<ShootingFilmstripItem>& ShootingFilmstripView::items() {
  if (dirty_) refreshLayout();
  return items_;
}

const std::optional<FilmstripAttributeGroupingResult>& ShootingFilmstripView::grouping() {
  if (dirty_) refreshLayout();
  return grouping_;
}

int ShootingFilmstripView::effectiveColumns() {
  return layoutEngine().columns();
}

int ShootingFilmstripView::photoIndex(const std::string& id) const {
  auto it = indexOf_.find(id);
  return it == indexOf_.end() ? -1 : it->second;
}

std::optional<int> ShootingFilmstripView::rowDelta(int rows) {
  layoutEngine();
  const auto selected = context_.workspace()->model()->selectedPhotoID.value();
  if (!selected || items_.empty()) return std::nullopt;
  const int index = photoIndex(*selected);
  if (index < 0) return 0;
  return engine_.rowDelta(index, rows < 0 ? -1 : 1);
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

void ShootingFilmstripView::updateBindings() {
  std::set<std::string> wanted;
  if (const auto range = engine_.photoRange(offset(), offset() + viewportLength())) {
    const int margin = FilmstripThumbWindow::margin;
    const int last = static_cast<int>(items_.size()) - 1;
    for (int i = std::max(0, range->first - margin); i <= std::min(last, range->second + margin); ++i) {
      if (engine_.cellFrame(i)) wanted.insert(items_[i].id);
    }
  }
  auto& thumbnails = *context_.workspace()->thumbnails();
  for (auto it = bound_.begin(); it != bound_.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    thumbnails.removeFilmstripBitmapHandler(it->first, it->second.token);
    it = bound_.erase(it);
  }
  for (const auto& id : wanted) {
    if (bound_.contains(id)) continue;
    bound_.emplace(id, Bound{});
    QPointer<ShootingFilmstripView> self(this);
    // The supply may deliver at once, from inside the call.
    const UUID token = thumbnails.observeFilmstripBitmap(id, [self, id](const ShootingDisplayImage& image) {
      if (!self) return;
      auto found = self->bound_.find(id);
      if (found == self->bound_.end()) return;
      found->second.image = image;
      found->second.qimage = viewOf(image);
      if (auto rect = self->cellRect(id)) self->viewport()->update(rect->toAlignedRect());
    });
    if (auto it = bound_.find(id); it != bound_.end()) it->second.token = token;
  }
}

void ShootingFilmstripView::unbindAll() {
  if (!context_.workspace()) return;
  auto& thumbnails = *context_.workspace()->thumbnails();
  for (const auto& [id, bound] : bound_) thumbnails.removeFilmstripBitmapHandler(id, bound.token);
  bound_.clear();
}

void ShootingFilmstripView::reportViewport() {
  const auto range = engine_.photoRange(offset(), offset() + viewportLength());
  if (!range) return;
  const std::pair<long long, long long> window{range->first, range->second - range->first + 1};
  if (reportedWindow_ == window) return;
  reportedWindow_ = window;
  context_.workspace()->model()->noteFilmstripViewport(window.first, window.second, true);
}

std::vector<ShootingFilmstripView::AccessibleChild> ShootingFilmstripView::accessibleChildren() {
  layoutEngine();
  std::vector<std::pair<int, AccessibleChild>> children;
  const auto& entries = engine_.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (entry.kind == FilmstripLayoutEngine::Kind::header ||
        entry.kind == FilmstripLayoutEngine::Kind::marker) {
      children.emplace_back(static_cast<int>(i), AccessibleChild{entry.group, {}});
    } else if (entry.kind == FilmstripLayoutEngine::Kind::cell && bound_.contains(items_[entry.photo].id)) {
      children.emplace_back(static_cast<int>(i), AccessibleChild{-1, items_[entry.photo].id});
    }
  }
  std::vector<AccessibleChild> ordered;
  ordered.reserve(children.size());
  for (auto& child : children) ordered.push_back(std::move(child.second));
  return ordered;
}

std::string ShootingFilmstripView::accessibilityLabel(const std::string& photoID) {
  const int index = photoIndex(photoID);
  if (index < 0) return {};
  const auto& item = items_[index];
  std::string label = std::to_string(index + 1) + ", " + item.shownFilename();
  if (item.pick) label += ", " + L::text("shooting.selection.viewer.chosen");
  if (item.reject) label += ", " + L::text("shooting.review.reject");
  if (!context_.workspace()->thumbnails()->missingOriginals().shouldLoad(item.path)) {
    label += ", " + L::text("shooting.history.missing");
  }
  return label;
}

bool ShootingFilmstripView::isSelectedPhoto(const std::string& photoID) const {
  const auto& model = *context_.workspace()->model();
  return model.selectedPhotoID.value() == photoID || model.selectedPhotoIDs.value().contains(photoID);
}

std::vector<std::string> ShootingFilmstripView::boundPhotoIDs() const {
  std::vector<std::string> ids;
  for (const auto& [id, bound] : bound_) ids.push_back(id);
  return ids;
}

bool ShootingFilmstripView::cellHasBitmap(const std::string& photoID) const {
  auto it = bound_.find(photoID);
  return it != bound_.end() && it->second.image && !it->second.image->filmstripPlaceholder &&
         !it->second.qimage.isNull();
}

bool ShootingFilmstripView::carriesMark(const std::string& photoID, Mark mark) const {
  const int index = photoIndex(photoID);
  if (index < 0) return false;
  return mark == Mark::pick ? items_[index].pick : items_[index].reject;
}

std::string ShootingFilmstripView::markTitle(const std::string& photoID, Mark mark) const {
  if (photoIndex(photoID) < 0) return {};
  const bool carries = carriesMark(photoID, mark);
  return mark == Mark::pick ? ShootingReviewMarkPair::pickTitle(carries)
                            : ShootingReviewMarkPair::rejectTitle(carries);
}

std::string ShootingFilmstripView::markHelp(const std::string& photoID, Mark mark) const {
  const std::string title = markTitle(photoID, mark);
  if (title.empty()) return {};
  // The key caps read what the keys type on the user's layout at this moment.
  const auto labels = ShootingReviewKeyLabels::current(
      [](std::uint16_t keyCode) { return ShootingReviewKeyCaps::typedCharacter(keyCode); });
  return ShootingReviewKeys::help(title, mark == Mark::pick ? labels.pick : labels.reject);
}

std::optional<QRectF> ShootingFilmstripView::markRect(const std::string& photoID, Mark mark) {
  const auto cell = cellRect(photoID);
  if (!cell) return std::nullopt;
  return mark == Mark::pick ? FilmstripThumbPainter::pickRect(*cell)
                            : FilmstripThumbPainter::rejectRect(*cell);
}

std::optional<QRectF> ShootingFilmstripView::cellRect(const std::string& photoID) {
  const auto frame = engine_.cellFrame(photoIndex(photoID));
  if (!frame) return std::nullopt;
  return toViewport(*frame);
}

double ShootingFilmstripView::applyContentDelta(double delta) {
  if (std::abs(delta) <= 0.01) return 0;
  QScrollBar* bar = engine_.vertical() ? verticalScrollBar() : horizontalScrollBar();
  const int before = bar->value();
  // Whole points, rounded away from the photo's cut edge so it ends fully inside.
  const int target =
      before + static_cast<int>(delta > 0 ? std::ceil(delta - 1e-6) : std::floor(delta + 1e-6));
  bar->setValue(std::clamp(target, bar->minimum(), bar->maximum()));
  return bar->value() - before;
}

void ShootingFilmstripView::revealAfterSelectionChange() {
  // Posted, so the layout of the new selection (an unfolded group, a new sort) is in place; a newer
  // selection change replaces this one.
  const std::uint64_t ticket = ++revealTicket_;
  QPointer<ShootingFilmstripView> self(this);
  DispatchQueue::main().async([self, ticket] {
    if (!self || ticket != self->revealTicket_) return;
    auto& model = *self->context_.workspace()->model();
    const auto selected = model.selectedPhotoID.value();
    if (!selected || !revealPending(model)) return;
    const std::int64_t generation = model.filmstripEnsureVisibleGeneration();
    const bool moved = self->reveal(FilmstripRevealReason::selectionChange);
    if (!revealPendingFor(model, generation)) return;
    // The reveal only jumped near the photo: correct it once the jump has been laid out.
    DispatchQueue::main().async([self, ticket, selected, generation, moved] {
      if (!self || ticket != self->revealTicket_) return;
      auto& m = *self->context_.workspace()->model();
      if (m.selectedPhotoID.value() != selected || !revealPendingFor(m, generation)) return;
      self->reveal(moved ? FilmstripRevealReason::rejoinAfterJump
                         : FilmstripRevealReason::selectionChangeLayoutRetry);
    });
  });
}

std::optional<bool> ShootingFilmstripView::scrollToShow(int index, long long nav) {
  const auto frame = engine_.cellFrame(index);
  const FilmstripRect viewport = contentViewport();
  if (!frame || viewport.width <= 1 || viewport.height <= 1 || frame->width <= 0.5 || frame->height <= 0.5) {
    return std::nullopt;
  }
  std::optional<FilmstripRect> neighbour;
  if (nav != 0) neighbour = engine_.cellFrame(index + (nav > 0 ? 1 : -1));
  const bool vertical = engine_.vertical();
  const auto action = FilmstripEnsureVisiblePlanner::plan(
      FilmstripSelectionChrome::ensureVisibleFrame(*frame, true, devicePixelRatioF()), viewport, vertical,
      FilmstripEnsureVisiblePlanner::epsilon, nav, neighbour);
  const bool scrolls = action.kind == FilmstripEnsureVisibleAction::Kind::scroll &&
                       std::abs(action.delta) > FilmstripEnsureVisiblePlanner::epsilon;
  const double applied = scrolls ? applyContentDelta(action.delta) : 0;
  return std::abs(applied) > FilmstripEnsureVisiblePlanner::epsilon;
}

bool ShootingFilmstripView::reveal(FilmstripRevealReason reason) {
  layoutEngine();
  auto& model = *context_.workspace()->model();
  const auto selected = model.selectedPhotoID.value();
  if (!selected) return false;
  // A reveal takes over from a glide still running.
  glide_.reset();
  const int index = photoIndex(*selected);
  const auto frame = engine_.cellFrame(index);
  const long long nav = model.lastFilmstripNavDelta();
  const bool vertical = engine_.vertical();
  if (const auto moved = scrollToShow(index, nav)) {
    if (*moved) model.syncFilmstripViewportFromScrollOffset();
    model.clearFilmstripEnsureVisiblePending();
    return *moved;
  }
  // No viewport to plan against (the strip has no size yet) or no laid-out cell: by index.
  const auto outcome = FilmstripRevealFallback::decide(
      reason, model.filmstripMinimalScrollDecision(*selected), nav, model.filmstripSelectionOrigin());
  if (!outcome.scrolls) {
    model.clearFilmstripEnsureVisiblePending();
    return false;
  }
  if (frame) {
    const double length = viewportLength();
    double target = frame->start(vertical);
    if (outcome.anchor == FilmstripRevealFallback::Anchor::end) target = frame->end(vertical) - length;
    if (outcome.anchor == FilmstripRevealFallback::Anchor::centre) {
      target = (frame->start(vertical) + frame->end(vertical) - length) / 2;
    }
    applyContentDelta(target - offset());
  }
  model.syncFilmstripViewportFromScrollOffset();
  if (outcome.clearsPending) model.clearFilmstripEnsureVisiblePending();
  return true;
}

std::optional<double> ShootingFilmstripView::glideTarget(const std::string& photoID) const {
  const auto frame = engine_.cellFrame(photoIndex(photoID));
  if (!frame) return std::nullopt;
  // The photo's far edge at the end of the viewport.
  const QScrollBar* bar = engine_.vertical() ? verticalScrollBar() : horizontalScrollBar();
  const double target = frame->end(engine_.vertical()) - viewportLength() + FilmstripLayoutEngine::spacing;
  return std::clamp(target, static_cast<double>(bar->minimum()), static_cast<double>(bar->maximum()));
}

void ShootingFilmstripView::glideTo(const std::string& photoID) {
  const auto target = glideTarget(photoID);
  if (!target || std::abs(*target - offset()) < 1) return;
  glide_ = Glide{offset(), photoID, DispatchQueue::main().now(), ++glideTicket_};
  glideStep(glide_->ticket);
}

void ShootingFilmstripView::glideStep(std::uint64_t ticket) {
  if (!glide_ || glide_->ticket != ticket) return;
  const double elapsed = std::chrono::duration<double>(DispatchQueue::main().now() - glide_->start).count();
  const double t = std::clamp(elapsed / kGlideSeconds, 0.0, 1.0);
  const double eased = 1 - (1 - t) * (1 - t) * (1 - t);  // ease-out
  // Aimed afresh at every step: cells before the photo may change length while it glides.
  const auto target = glideTarget(glide_->photoID);
  if (!target) {
    glide_.reset();
    return;
  }
  QScrollBar* bar = engine_.vertical() ? verticalScrollBar() : horizontalScrollBar();
  const double from = glide_->from;
  if (t >= 1) glide_.reset();
  bar->setValue(static_cast<int>(std::lround(from + (*target - from) * eased)));
  if (!glide_) return;
  QPointer<ShootingFilmstripView> self(this);
  DispatchQueue::main().asyncAfter(kGlideFrame, [self, ticket] {
    if (self) self->glideStep(ticket);
  });
}

void ShootingFilmstripView::toggleGroup(const std::string& key) {
  if (!collapsed_.erase(key)) collapsed_.insert(key);
  rebuild();
  viewport()->update();
}

bool ShootingFilmstripView::canReorder() const {
  const auto& model = *context_.workspace()->model();
  return model.filmstripSort.value() == ShootingFilmstripSort::manual && model.reviewingLiveSessionID.value();
}

std::optional<int> ShootingFilmstripView::hitEntry(const QPointF& viewportPoint) {
  layoutEngine();
  const QPointF content = toContent(viewportPoint);
  return engine_.hit(content.x(), content.y(), offset());
}

void ShootingFilmstripView::paintEvent(QPaintEvent* event) {
  layoutEngine();
  // A change repaints one or two cells: a cell outside the region asked for would draw nothing (each
  // cell clips to its frame), and drawing it cost as much as drawing the cells that changed.
  const QRegion& region = event->region();
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().window());
  auto& model = *context_.workspace()->model();
  const auto primary = model.selectedPhotoID.value();
  const auto& selected = model.selectedPhotoIDs.value();
  const auto& crops = model.photoCrops.value();
  const auto& missing = context_.workspace()->thumbnails()->missingOriginals();
  const auto& entries = engine_.entries();
  for (int index : engine_.entriesIn(offset(), offset() + viewportLength())) {
    const auto& entry = entries[index];
    const QRectF rect = toViewport(entry.frame);
    if (entry.kind == FilmstripLayoutEngine::Kind::cell) {
      if (!region.intersects(rect.toAlignedRect())) continue;
      const ShootingFilmstripItem& item = items_[entry.photo];
      FilmstripThumbPainter::Cell cell;
      cell.item = &item;
      cell.number = entry.photo + 1;
      cell.isPrimary = primary == item.id;
      cell.isSelected = cell.isPrimary || selected.contains(item.id);
      // What the model last found of the file; painting never touches the disk.
      cell.available = missing.shouldLoad(item.path);
      cell.hovered = hovered_ == item.id;
      if (auto it = bound_.find(item.id); it != bound_.end() && !it->second.qimage.isNull()) {
        cell.image = &it->second.qimage;
        cell.imageCropRevision = it->second.image->cropBakedRevision;
      }
      if (auto crop = crops.find(item.id); crop != crops.end()) cell.crop = crop->second;
      FilmstripThumbPainter::paint(painter, rect, cell);
    } else if (entry.kind == FilmstripLayoutEngine::Kind::endZone) {
      continue;
    } else if (entry.kind == FilmstripLayoutEngine::Kind::marker) {
      paintHeader(painter, entry);
    } else if (entry.kind == FilmstripLayoutEngine::Kind::header) {
      paintHeader(painter, entry);
    }
  }
  if (auto pinned = engine_.pinnedHeader(offset())) paintHeader(painter, *pinned);
  paintInsertionBar(painter);
}

std::string ShootingFilmstripView::groupTitle(int group) const {
  if (!grouping_ || group < 0 || group >= static_cast<int>(grouping_->groups.size())) return {};
  const auto& title = grouping_->groups[group].title;
  return title ? *title : L::text("shooting.attributes.filter.unassigned");
}

std::string ShootingFilmstripView::groupHelp(int group) const {
  if (!engine_.vertical() || groupTitle(group).empty()) return {};
  return L::format("shooting.filmstrip.group.help", {grouping_->attributeName, groupTitle(group)});
}

std::string ShootingFilmstripView::groupAccessibilityLabel(int group) const {
  const std::string title = groupTitle(group);
  if (title.empty()) return {};
  const auto count = static_cast<std::int64_t>(grouping_->groups[group].photoIDs.size());
  // A marker has no room for the attribute's name: it names its title twice.
  const std::string& first = engine_.vertical() ? grouping_->attributeName : title;
  return L::format("shooting.filmstrip.group.a11y", {first, title, count});
}

std::string ShootingFilmstripView::groupAccessibilityHint(int group) const {
  if (!engine_.vertical() || groupTitle(group).empty()) return {};
  return L::text(collapsed_.contains(grouping_->groups[group].id()) ? "shooting.filmstrip.group.expand"
                                                                    : "shooting.filmstrip.group.collapse");
}

std::optional<QRectF> ShootingFilmstripView::groupRect(int group) {
  layoutEngine();
  if (auto pinned = engine_.pinnedHeader(offset()); pinned && pinned->group == group) {
    return toViewport(pinned->frame);
  }
  for (const auto& entry : engine_.entries()) {
    if (entry.group == group && (entry.kind == FilmstripLayoutEngine::Kind::header ||
                                 entry.kind == FilmstripLayoutEngine::Kind::marker))
      return toViewport(entry.frame);
  }
  return std::nullopt;
}

bool ShootingFilmstripView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    std::string text;
    if (const auto hit = hitEntry(help->pos())) {
      const auto& entry = engine_.entries()[*hit];
      if (entry.kind == FilmstripLayoutEngine::Kind::header) text = groupHelp(entry.group);
      if (entry.kind == FilmstripLayoutEngine::Kind::cell) {
        const QRectF cell = toViewport(entry.frame);
        const std::string& id = items_[entry.photo].id;
        if (FilmstripThumbPainter::pickRect(cell).contains(help->pos())) {
          text = markHelp(id, Mark::pick);
        } else if (FilmstripThumbPainter::rejectRect(cell).contains(help->pos())) {
          text = markHelp(id, Mark::reject);
        } else {
          // The photo's own name, as the camera or the phone gave it.
          text = items_[entry.photo].shownFilename();
        }
      }
    }
    if (text.empty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), plainToolTip(QString::fromStdString(text)), viewport());
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void ShootingFilmstripView::paintHeader(QPainter& painter, const FilmstripLayoutEngine::Entry& entry) {
  if (!grouping_ || entry.group < 0 || entry.group >= static_cast<int>(grouping_->groups.size())) return;
  const auto& group = grouping_->groups[entry.group];
  const bool folded = collapsed_.contains(group.id());
  const QString title = QString::fromStdString(groupTitle(entry.group));
  const QString count = QString::number(group.photoIDs.size());
  const QRectF rect = toViewport(entry.frame);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = painter.font();
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  const QColor primaryText = group.valueID ? palette().color(QPalette::WindowText) : secondary;
  const QString chevron = folded ? "\u203A" : "\u2304";
  if (entry.kind == FilmstripLayoutEngine::Kind::header) {
    painter.fillRect(rect, palette().window());
    const QRectF inner = rect.adjusted(4, 4, -4, -4);
    painter.setPen(secondary);
    painter.drawText(QRectF(inner.left(), inner.top(), 10, inner.height()), Qt::AlignCenter, chevron);
    painter.setPen(primaryText);
    painter.drawText(
        inner.adjusted(15, 0, -40, 0), Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(title, Qt::ElideRight, static_cast<int>(inner.width() - 55)));
    painter.setPen(secondary);
    painter.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, count);
  } else {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Button));
    painter.drawRoundedRect(rect, 6, 6);
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(secondary);
    painter.drawText(QRectF(rect.left(), rect.center().y() - 30, rect.width(), 14), Qt::AlignCenter, chevron);
    painter.setPen(primaryText);
    font.setPixelSize(9);
    painter.setFont(font);
    const QString shown =
        painter.fontMetrics().elidedText(title, Qt::ElideRight, static_cast<int>(rect.width() - 4) * 2);
    painter.drawText(QRectF(rect.left() + 2, rect.center().y() - 16, rect.width() - 4, 30),
                     Qt::AlignCenter | Qt::TextWrapAnywhere, shown);
    painter.setPen(secondary);
    painter.drawText(QRectF(rect.left(), rect.center().y() + 16, rect.width(), 14), Qt::AlignCenter, count);
  }
  painter.restore();
}

void ShootingFilmstripView::paintInsertionBar(QPainter& painter) {
  if (!drop_) return;
  const auto line = drop_->line();
  if (!line) return;
  const auto frame = engine_.cellFrame(photoIndex(line->photoID));
  if (!frame) return;
  const QRectF rect = toViewport(*frame);
  const bool top = line->edge == FilmstripDropPlacement::Line::Edge::top;
  const double gap = FilmstripLayoutEngine::spacing / 2;
  QRectF bar;
  if (engine_.vertical()) {
    bar = QRectF(rect.left(), (top ? rect.top() - gap : rect.bottom() + gap) - 1, rect.width(), 2);
  } else {
    bar = QRectF((top ? rect.left() - gap : rect.right() + gap) - 1, rect.top(), 2, rect.height());
  }
  painter.fillRect(bar, kAccent);
}

void ShootingFilmstripView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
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
      press.photoID = items_[entry.photo].id;
      const QRectF rect = toViewport(entry.frame);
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
      context_.workspace()->model()->clearPhotoSelection();
      return;
  }
  press_ = press;
}

void ShootingFilmstripView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    std::optional<std::string> hovered;
    if (const auto hit = hitEntry(event->position())) {
      const auto& entry = engine_.entries()[*hit];
      if (entry.kind == FilmstripLayoutEngine::Kind::cell) hovered = items_[entry.photo].id;
    }
    if (hovered != hovered_) {
      hovered_ = hovered;
      viewport()->update();
    }
    return;
  }
  if (!press_ || press_->target != Press::Target::cell) return;
  const QPointF travel = event->position() - press_->position;
  const double distance = std::hypot(travel.x(), travel.y());
  if (!FilmstripPointer::shouldBeginDrag(distance, canReorder())) return;
  const auto& model = *context_.workspace()->model();
  std::vector<std::string> visible;
  visible.reserve(items_.size());
  for (const auto& item : items_) visible.push_back(item.id);
  const auto ids = FilmstripPointer::draggedIDs(press_->photoID, visible, model.selectedPhotoIDs.value());
  const std::string pressed = press_->photoID;
  press_.reset();  // a drag is never also a click
  if (startDrag) startDrag(ids, pressed);
}

void ShootingFilmstripView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !press_) return;
  const Press press = *press_;
  press_.reset();
  auto& model = *context_.workspace()->model();
  switch (press.target) {
    case Press::Target::cell:
      click(press.photoID, press.modifiers);
      break;
    case Press::Target::pick:
      model.applyPick({press.photoID});
      break;
    case Press::Target::reject:
      model.applyReject({press.photoID});
      break;
    case Press::Target::group: {
      const auto& entry = engine_.entries()[press.entry];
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
  const bool command = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  if (shift) {
    model.selectPhotoRange(photoID, command, FilmstripSelectionOrigin::thumbnailClick);
  } else if (command) {
    model.togglePhotoSelection(photoID, FilmstripSelectionOrigin::thumbnailClick);
  } else if (ShootingViewerPart* viewer = context_.viewer(); viewer && viewer->compareFocusSide()) {
    // Comparing: the photo goes into the focused pane and the selection stays as it is.
    model.noteFilmstripClickWithoutSelection();
    viewer->assignCompareSide(photoID, *viewer->compareFocusSide());
  } else {
    model.selectOnlyPhoto(photoID, FilmstripSelectionOrigin::thumbnailClick);
  }
}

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
  context_.workspace()->model()->prepareContextSelection(id);
  QMenu* shown = menu.release();
  shown->setAttribute(Qt::WA_DeleteOnClose);
  shown->popup(event->globalPos());
}

std::optional<std::vector<std::string>> ShootingFilmstripView::acceptedIDs(const QDropEvent* event) const {
  // Only a drag this process started may reorder the shooting; another program's drag of the same type
  // is refused however well formed its IDs are.
  if (!fromThisProcess || !fromThisProcess(*event) || !canReorder()) return std::nullopt;
  const QMimeData* mime = event->mimeData();
  const QString type = QString::fromStdString(FilmstripReorderPayload::typeIdentifier());
  if (!mime || !mime->hasFormat(type)) return std::nullopt;
  const QByteArray bytes = mime->data(type);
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
  if (!hit) return drop_;
  const auto& entry = engine_.entries()[*hit];
  if (entry.kind == FilmstripLayoutEngine::Kind::endZone) {
    return FilmstripDropPlacement::endZone(items_.empty() ? std::nullopt : std::optional(items_.back().id));
  }
  if (entry.kind != FilmstripLayoutEngine::Kind::cell) return drop_;
  const QPointF content = toContent(viewportPoint);
  const bool vertical = engine_.vertical();
  const double local = (vertical ? content.y() : content.x()) - entry.frame.start(vertical);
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

void ShootingFilmstripView::dragEnterEvent(QDragEnterEvent* event) {
  layoutEngine();
  if (!acceptedIDs(event)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  noteDropHover(placementAt(event->position()));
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
  const auto placement = placementAt(event->position());
  noteDropHover(std::nullopt);
  if (!ids || !placement || !FilmstripDragBridge::commitsReorder(true, *ids)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  context_.workspace()->model()->reorderVisibleFilmstrip(*ids, placement->target.beforeID);
}

}  // namespace kelmora
