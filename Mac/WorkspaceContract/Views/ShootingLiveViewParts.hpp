#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QMenu>
#include <QObject>
#include <QWidget>

#include "Shared/Filmstrip/FilmstripPlacement.hpp"

namespace kelmora {

class ShootingWorkspaceAssembly;
class UndoManager;
struct ShootingFilmstripItem;
struct ShootingLiveViewInputs;

// What the workspace view gives each of its parts: the workspace (model and components), the host's
// values as last given, the window's undo manager and the view's own commands. Owned by the view and
// valid for as long as any part it made lives. Main queue only.
struct ShootingLiveViewContext {
  ShootingWorkspaceAssembly* workspace = nullptr;
  // The current host value; a part reads it when it acts, so it always sees the latest callbacks.
  std::function<const ShootingLiveViewInputs&()> inputs;
  // The window's undo manager; absent before the view is in a window.
  std::function<std::shared_ptr<UndoManager>()> undoManager;

  // Commands of the view itself (any may be empty while the view does not offer it).
  // Asks to move these photos to the trash, with the view's confirmation.
  std::function<void(const std::set<std::string>& photoIDs)> requestTrash;
  // Fit ⇄ 100 % of the viewer.
  std::function<void()> toggleZoom;
  // Starts or pauses the shown video; false when the shown photo plays nothing.
  std::function<bool()> togglePlayback;
  // Columns the filmstrip shows now (1 or 2; a row counts as 1) and the request to scroll the selection
  // into view (the filmstrip's scroll token).
  std::function<int()> filmstripEffectiveColumns;
  std::function<void()> revealSelection;
  // The photo rows below or above the selected one, in visible order: the offset to the photo one row
  // down (+1) or up (-1) in the grouped, wrapped layout, 0 at an edge; empty without a laid-out strip.
  std::function<std::optional<int>(int rows)> filmstripRowDelta;

  // The view's own flows, for the pieces that offer them (session menu, workflow row, menus).
  std::function<void(const std::string& draft)> beginRename;
  std::function<void()> requestSessionDelete;
  std::function<void(const std::set<std::string>& photoIDs)> beginOriginalExport;
  std::function<void(const std::set<std::string>& photoIDs)> beginConvertExport;
  // Shows a message in the view's operation summary alert.
  std::function<void(const std::string& message)> showSummary;
  // The attribute editor sheet of the reviewed (or opened live) shooting.
  std::function<void()> presentAttributeEditor;
  // The sheet that names a new group and makes it the one the next photos go into (empty unless the
  // opened shooting is the one capturing).
  std::function<void()> presentCaptureGroup;

  // Offered by the viewer: puts a photo into the left (0) or right (1) compare pane.
  std::function<void(const std::string& photoID, int side)> assignCompareSide;
  // Offered by the viewer: the pane in focus (0 left, 1 right) while it compares, none in the single
  // viewer. A plain filmstrip click fills that pane instead of changing the selection.
  std::function<std::optional<int>()> compareFocusSide;
  // Offered by the viewer: moves it by this many visible photos (the selection in the single viewer, the
  // focused pane's photo in compare mode).
  std::function<void(int step)> navigateViewer;

  // Offered by the part that edits crops (empty while no crop editor exists).
  std::function<bool()> cropEditing;
  std::function<bool()> cropDraftIsDirty;
  std::function<void()> applyCrop;
  std::function<void()> cancelCrop;
};

// The filmstrip column or row. The view tells it where it sits and how large the strip is; `live` is
// true while a split handle is dragged (only the cell frames are dropped then, the full reset follows on
// the drag's end).
class ShootingFilmstripPart : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void setStrip(FilmstripPlacement placement, double extent, int columnsPreference, bool live) = 0;
};

// The viewer between filmstrip and inspector; it observes the model itself.
class ShootingViewerPart : public QWidget {
 public:
  using QWidget::QWidget;
};

// The inspector column; it keeps its selected page in the workspace settings itself.
class ShootingInspectorPart : public QWidget {
 public:
  using QWidget::QWidget;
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

// The parts the workspace view is built from. Each factory builds its part as a child of `parent`
// (Qt owns it). An empty factory leaves the view's own interim part in place. Filled once at start-up
// by `installShootingLiveViewParts` (Mac/Workspace/Views/ShootingLiveViewPanes.hpp), before any
// workspace view is built; main queue only.
struct ShootingLiveViewParts {
  std::function<ShootingFilmstripPart*(ShootingLiveViewContext& context, QWidget* parent)> filmstrip;
  std::function<ShootingViewerPart*(ShootingLiveViewContext& context, QWidget* parent)> viewer;
  std::function<ShootingInspectorPart*(ShootingLiveViewContext& context, QWidget* parent)> inspector;
  std::function<ShootingPlayerPart*(ShootingLiveViewContext& context, QWidget* parent)> player;
  // The application's key monitor while `view` is in a window; the object removes it when destroyed.
  std::function<std::unique_ptr<QObject>(ShootingLiveViewContext& context, QWidget* view)> keyMonitor;

  // Pieces several parts show. Each is empty until built; a caller shows nothing in its place then.
  // The session menu of the header (rename, delete, destination); fills `menu` when it is about to show.
  std::function<void(QMenu* menu, ShootingLiveViewContext& context)> sessionMenu;
  // The transfer picker of these photos, window-modal over `parent`, with its new-shooting sheet.
  std::function<void(QWidget* parent, ShootingLiveViewContext& context,
                     const std::set<std::string>& photoIDs)>
      transferPicker;
  // The group and attribute assignment entries for these photos.
  std::function<void(QMenu* menu, ShootingLiveViewContext& context, const std::set<std::string>& photoIDs)>
      groupMenu;
  // "Open With" entries for these files (default application first), launched without a shell.
  std::function<void(QMenu* menu, ShootingLiveViewContext& context,
                     const std::vector<std::filesystem::path>& files)>
      openWithMenu;
  // The pick/reject controls with their key caps and the rating row, for the inspector.
  std::function<QWidget*(ShootingLiveViewContext& context, QWidget* parent)> reviewControls;
  // The selection workflow row above the body (filter toggle and badge, selection switch, attribute
  // filter bar, mode chips, export and convert buttons).
  std::function<QWidget*(ShootingLiveViewContext& context, QWidget* parent)> selectionWorkflowControls;
  // The crop frame over the viewer's image while a crop edit is open.
  std::function<QWidget*(ShootingLiveViewContext& context, QWidget* parent)> cropCanvas;

  static ShootingLiveViewParts& installed();
};

}  // namespace kelmora
