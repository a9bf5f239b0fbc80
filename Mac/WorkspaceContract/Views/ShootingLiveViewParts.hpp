#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QMenu>
#include <QObject>
#include <QWidget>

#include "Mac/WorkspaceContract/Views/ShootingLiveViewCommands.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewContext.hpp"
#include "Shared/Filmstrip/FilmstripPlacement.hpp"

namespace kelmora {

struct ShootingFilmstripItem;

// The filmstrip column or row. The view tells it where it sits and how large the strip is; `live` is
// true while a split handle is dragged (only the cell frames are dropped then, the full reset follows on
// the drag's end). The keys ask it about its layout.
class ShootingFilmstripPart : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void setStrip(FilmstripPlacement placement, double extent, int columnsPreference, bool live) = 0;
  // Columns the strip shows now (1 or 2; a row counts as 1).
  virtual int effectiveColumns() const = 0;
  // The photo rows below (+1) or above (-1) the selected one, in visible order: the offset to that photo
  // in the grouped, wrapped layout, 0 at an edge; none without a laid-out strip.
  virtual std::optional<int> rowDelta(int rows) const = 0;
  // Scrolls the selection into view.
  virtual void revealSelection() = 0;
};

// The viewer between filmstrip and inspector; it observes the model itself. It offers zoom, playback,
// the compare panes and navigation.
class ShootingViewerPart : public QWidget {
 public:
  using QWidget::QWidget;
  // Fit ⇄ 100 %.
  virtual void toggleZoom() = 0;
  // Back to fit with a new zoom command, without the wish for native detail (a closed crop edit).
  virtual void zoomFit() = 0;
  // The Single and Compare chips for the workspace's selection workflow row, which shows them while a
  // live group is browsed (the viewer's own go then); `parent` owns them, the viewer keeps them in step
  // with its mode while both live. Null for a viewer without modes.
  virtual QWidget* makeModeChips(QWidget* parent) = 0;
  // Starts or pauses the shown video; false when the shown photo plays nothing.
  virtual bool togglePlayback() = 0;
  // Moves it by this many visible photos (the selection in the single viewer, the focused pane's photo
  // in compare mode).
  virtual void navigate(int step) = 0;
  // Whether it has compare panes at all; the two calls below do nothing without them.
  virtual bool offersCompare() const = 0;
  // Puts a photo into the left (0) or right (1) compare pane.
  virtual void assignCompareSide(const std::string& photoID, int side) = 0;
  // The pane in focus (0 left, 1 right) while it compares, none in the single viewer. A plain filmstrip
  // click fills that pane instead of changing the selection.
  virtual std::optional<int> compareFocusSide() const = 0;
  // Back to the single viewer, as its Single chip does; false (and nothing happens) when it does not
  // compare.
  virtual bool leaveCompare() = 0;
};

// The inspector column; it keeps its selected page in the workspace settings itself. It edits crops, so
// it answers the crop commands the keys and the viewer need.
class ShootingInspectorPart : public QWidget {
 public:
  using QWidget::QWidget;
  virtual bool cropEditing() const = 0;
  virtual bool cropDraftIsDirty() const = 0;
  virtual void applyCrop() = 0;
  virtual void cancelCrop() = 0;
};

// The player of a video or a Live Photo's motion over a still. `show` with no item, or one that plays
// nothing, stops and clears it.
class ShootingPlayerPart : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void show(const ShootingFilmstripItem* item) = 0;
  // Play ⇄ pause; false when nothing can play.
  virtual bool togglePlayback() = 0;
};

// The parts the workspace view is built from, made by the application (Mac/Workspace/Views'
// `ShootingLiveViewPanes`) and handed to the view, which hands it to its parts through the context.
// Each builder makes its part as a child of `parent` (Qt owns it); a builder that answers null leaves
// the view's own plain part in place. Const and stateless: one value may serve every view. Main queue
// only.
class ShootingLiveViewParts {
 public:
  virtual ~ShootingLiveViewParts() = default;

  virtual ShootingFilmstripPart* filmstrip(ShootingLiveViewContext& context, QWidget* parent) const = 0;
  virtual ShootingViewerPart* viewer(ShootingLiveViewContext& context, QWidget* parent) const = 0;
  virtual ShootingInspectorPart* inspector(ShootingLiveViewContext& context, QWidget* parent) const = 0;
  virtual ShootingPlayerPart* player(ShootingLiveViewContext& context, QWidget* parent) const = 0;
  // The application's key monitor while `view` is in a window; the object removes it when destroyed.
  virtual std::unique_ptr<QObject> keyMonitor(ShootingLiveViewContext& context, QWidget* view) const = 0;

  // Pieces several parts show.
  // The session menu of the header (rename, delete, destination); fills `menu` when it is about to show.
  virtual void fillSessionMenu(QMenu* menu, ShootingLiveViewContext& context) const = 0;
  // The transfer picker of these photos, window-modal over `parent`, with its new-shooting sheet.
  virtual void showTransferPicker(QWidget* parent, ShootingLiveViewContext& context,
                                  const std::set<std::string>& photoIDs) const = 0;
  // The group and attribute assignment entries for these photos.
  virtual void fillGroupMenu(QMenu* menu, ShootingLiveViewContext& context,
                             const std::set<std::string>& photoIDs) const = 0;
  // "Open With" entries for these files (default application first), launched without a shell.
  virtual void fillOpenWithMenu(QMenu* menu, ShootingLiveViewContext& context,
                                const std::vector<std::filesystem::path>& files) const = 0;
  // The pick/reject controls with their key caps and the rating row, for the inspector.
  virtual QWidget* reviewControls(ShootingLiveViewContext& context, QWidget* parent) const = 0;
  // The selection workflow row above the body (filter toggle and badge, selection switch, attribute
  // filter bar, mode chips, export and convert buttons).
  virtual QWidget* selectionWorkflowControls(ShootingLiveViewContext& context, QWidget* parent) const = 0;
  // The crop frame over the viewer's image while a crop edit is open.
  virtual QWidget* cropCanvas(ShootingLiveViewContext& context, QWidget* parent) const = 0;
};

}  // namespace kelmora
