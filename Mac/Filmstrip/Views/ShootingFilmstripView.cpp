#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <iterator>

#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Filmstrip/Views/FilmstripAccessibility.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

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
  const auto generation = model.selection().filmstripEnsureVisibleGeneration();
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

void ShootingFilmstripView::toggleGroup(const std::string& key) {
  if (!collapsed_.erase(key)) collapsed_.insert(key);
  rebuild();
  viewport()->update();
}

bool ShootingFilmstripView::canReorder() const {
  const auto& model = *context_.workspace()->model();
  return model.filmstripSort.value() == ShootingFilmstripSort::manual && model.reviewingLiveSessionID.value();
}

}  // namespace kelmora
