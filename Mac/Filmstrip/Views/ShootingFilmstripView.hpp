#pragma once

#include <QAbstractScrollArea>
#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Filmstrip/FilmstripScrollHardware.hpp"
#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/Filmstrip/Views/FilmstripLayoutEngine.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Filmstrip/FilmstripAttributeGrouping.hpp"
#include "Shared/Filmstrip/FilmstripDragAndDrop.hpp"
#include "Shared/Filmstrip/FilmstripRevealFallback.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSort.hpp"
#include "Shared/Foundation/UUID.hpp"

class QMenu;
class QDropEvent;

namespace kelmora {

class ShootingFilmstripModelView;
class ShootingLiveViewContext;

// The filmstrip's scroll area: one widget that lays out every cell, group header or marker and the end
// zone itself (FilmstripLayoutEngine), paints only what the viewport shows, and binds thumbnail handlers
// only for the visible photos plus the thumbnail window's margin on either side. It turns presses into
// clicks or reorder drags (a press/move/release state machine, 4 points of travel), takes reorder drops
// only from drags this process started, reports the visible window to the workspace model on every
// scroll, reveals the selection by the least scroll when the model asks for it, and offers the context
// menu. Main thread; reads the model through the filmstrip's view of it, whose workspace outlives the
// strip.
class ShootingFilmstripView : public QAbstractScrollArea {
 public:
  ShootingFilmstripView(ShootingLiveViewContext& context, std::shared_ptr<ShootingFilmstripModelView> model,
                        QWidget* parent);
  ~ShootingFilmstripView() override;

  void setStrip(FilmstripPlacement placement, int columnsPreference, bool live);
  FilmstripPlacement placement() const { return placement_; }

  // The layout as it is now (laid out afresh first when the model changed).
  const FilmstripLayoutEngine& layoutEngine();
  // How many times the cells were laid out: a change that moves no cell lays out nothing.
  int layoutPasses() const { return layoutPasses_; }
  const std::vector<ShootingFilmstripItem>& items();
  const std::optional<FilmstripAttributeGroupingResult>& grouping();
  int effectiveColumns();
  // The step to the photo `rows` rows down (negative: up) from the selected one; none without a layout
  // or a selection.
  std::optional<int> rowDelta(int rows);
  // Scrolls the selected photo fully into view with the least movement and answers the model's pending
  // reveal; true when the strip moved. Without a usable viewport it reveals by index as `reason` says.
  bool reveal(FilmstripRevealReason reason);
  bool revealSelection() { return reveal(FilmstripRevealReason::selectionChange); }
  // True while the strip glides to a newly received photo (0.2 s, easing out, on the main queue's clock).
  bool gliding() const { return glide_.has_value(); }
  // A cell's rectangle in viewport coordinates; none when it is not laid out.
  std::optional<QRectF> cellRect(const std::string& photoID);
  // The photos whose cells hold a thumbnail handler now.
  std::vector<std::string> boundPhotoIDs() const;
  // The bitmap a bound cell shows; none before its delivery.
  bool cellHasBitmap(const std::string& photoID) const;
  const std::optional<FilmstripDropPlacement>& dropPlacement() const { return drop_; }
  const std::set<std::string>& collapsedGroups() const { return collapsed_; }
  void toggleGroup(const std::string& key);
  // Reorder is offered: manual sort of a shooting under review.
  bool canReorder() const;
  // The context menu of a photo as it would open now (targets, entries, enablement).
  std::unique_ptr<QMenu> buildContextMenu(const std::string& photoID);
  const FilmstripScrollHardware& scrollHardware() const { return hardware_; }

  // Accessibility: the cells' one-based numbers and labels (number, file name, then picked, rejected and
  // missing as they apply). The strip's accessible elements in layout order: every group's header or marker,
  // and the cells with a handler. A group element carries its group's index, a cell its photo ID.
  struct AccessibleChild {
    int group = -1;
    std::string photoID;
  };
  std::vector<AccessibleChild> accessibleChildren();
  // A group's title (its value's name, or the unassigned text), its header's help and its element's
  // label and hint; empty for a group the strip does not show. A marker has no help and no hint.
  std::string groupTitle(int group) const;
  std::string groupHelp(int group) const;
  std::string groupAccessibilityLabel(int group) const;
  std::string groupAccessibilityHint(int group) const;
  // Where a group's header (as pinned now) or marker lies in viewport coordinates.
  std::optional<QRectF> groupRect(int group);
  int numberOf(const std::string& photoID) const { return photoIndex(photoID) + 1; }
  std::string accessibilityLabel(const std::string& photoID);
  bool isSelectedPhoto(const std::string& photoID) const;
  // A cell's pick and reject buttons: whether the photo carries the mark, the button's title (its
  // accessible name) and its help (the title with the key that does the same); empty for no such cell.
  enum class Mark { pick, reject };
  bool carriesMark(const std::string& photoID, Mark mark) const;
  std::string markTitle(const std::string& photoID, Mark mark) const;
  std::string markHelp(const std::string& photoID, Mark mark) const;
  std::optional<QRectF> markRect(const std::string& photoID, Mark mark);

  // Starts the drag of a press that travelled past the threshold; by default a QDrag with the reorder
  // type and the plain-text ID, offering only the move.
  std::function<void(const std::vector<std::string>& ids, const std::string& pressedID)> startDrag;
  // Whether a drag came from this process: by default, Qt names a source only for its own drags.
  std::function<bool(const QDropEvent& event)> fromThisProcess;

 protected:
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Bound {
    UUID token;
    std::optional<ShootingDisplayImage> image;
    QImage qimage;  // a view of the image's pixels, which `image` keeps alive
  };
  struct Press {
    std::string photoID;
    int entry = -1;
    QPointF position;
    Qt::KeyboardModifiers modifiers;
    enum class Target { cell, pick, reject, group, endZone } target = Target::cell;
  };

  // What the cells show besides their items, as the strip last asked to repaint it.
  struct CellInputs {
    std::optional<std::string> primary;
    std::set<std::string> selected;
    std::map<std::string, PhotoCropGeometry> crops;
    std::set<std::string> missing;
  };

  // The model asked for a reveal that nothing has answered yet (for `generation`, when given).
  static bool revealPending(const ShootingFilmstripModelView& model);
  static bool revealPendingFor(const ShootingFilmstripModelView& model, std::int64_t generation);

  void modelChanged();
  // Lays the strip out afresh unless only what the cells show changed (refreshItemsInPlace).
  void refreshLayout();
  // Takes the model's visible items when they keep every cell where it is, and repaints the cells whose
  // item changed; false (nothing taken) when a photo came, went, moved, changed size or group.
  bool refreshItemsInPlace();
  // Lays every cell out again and repaints the strip.
  void rebuild();
  // Repaints the cells whose selection, crop or file presence changed since the last call.
  void updateChangedCells();
  void updateCell(int index);
  void updateScrollBars();
  void afterScroll();
  void updateBindings();
  void unbindAll();
  void reportViewport();
  void reactToModel();
  void revealAfterSelectionChange();
  void revealOnNextTurn(FilmstripRevealReason reason);
  // Plans and applies the least scroll that shows the photo at `index`; true when the strip moved, none
  // when there is no viewport or frame to plan with.
  std::optional<bool> scrollToShow(int index, long long nav);
  void glideTo(const std::string& photoID);
  std::optional<double> glideTarget(const std::string& photoID) const;
  void glideStep(std::uint64_t ticket);
  double offset() const;
  double viewportLength() const;
  FilmstripRect contentViewport() const;
  QRectF toViewport(const FilmstripRect& content) const;
  QPointF toContent(const QPointF& point) const;
  std::optional<int> hitEntry(const QPointF& viewportPoint);
  double applyContentDelta(double delta);
  void click(const std::string& photoID, Qt::KeyboardModifiers modifiers);
  std::optional<std::vector<std::string>> acceptedIDs(const QDropEvent* event) const;
  std::optional<FilmstripDropPlacement> placementAt(const QPointF& viewportPoint);
  void noteDropHover(const std::optional<FilmstripDropPlacement>& placement);
  int photoIndex(const std::string& id) const;
  void paintHeader(QPainter& painter, const FilmstripLayoutEngine::Entry& entry);
  void paintInsertionBar(QPainter& painter);

  ShootingLiveViewContext& context_;
  std::shared_ptr<ShootingFilmstripModelView> model_;
  FilmstripPlacement placement_ = FilmstripPlacement::leading;
  int columnsPreference_ = 2;
  bool dirty_ = true;
  bool laidOut_ = false;
  int layoutPasses_ = 0;  // a rebuild has laid the current items out since the folded groups last changed
  bool changePosted_ = false;
  std::vector<ShootingFilmstripItem> items_;
  std::map<std::string, int> indexOf_;
  std::optional<FilmstripAttributeGroupingResult> grouping_;
  FilmstripLayoutEngine engine_;
  std::map<std::string, Bound> bound_;
  std::set<std::string> collapsed_;
  std::optional<FilmstripDropPlacement> drop_;
  std::optional<Press> press_;
  std::optional<std::string> hovered_;
  std::optional<std::pair<long long, long long>> reportedWindow_;
  std::int64_t lastGeneration_ = -1;
  std::uint64_t revealTicket_ = 0;  // a newer selection change cancels the reveal posted for an older one
  std::optional<ShootingFilmstripSort> lastSort_;
  struct Glide {
    double from = 0;
    std::string photoID;
    DispatchQueue::Clock::time_point start;
    std::uint64_t ticket = 0;
  };
  std::optional<Glide> glide_;
  std::uint64_t glideTicket_ = 0;
  std::optional<std::string> lastSelected_;
  std::optional<std::string> lastLatest_;
  std::optional<UUID> lastReviewed_;
  std::optional<CellInputs> shownInputs_;
  FilmstripScrollHardware hardware_;
  Subscription modelSubscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelmora
