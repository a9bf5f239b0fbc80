/*
 * Assembles the shooting workspace from a filmstrip, a viewer and an inspector made by the
 * supplied factories, and keeps layout, header and presentations in step with the model. Model
 * changes are gathered into one queued refresh, while size and placement settings have their own
 * observers that rearrange the body. The parts reach the view only through the nested context,
 * which reads the view's members at the time of each call. Showing the view connects the undo
 * manager and the key monitor; hiding or destroying it stops playback and closes the presentation
 * window.
 */
#include "Mac/Workspace/Views/ShootingLiveView.hpp"

#include <stdexcept>

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "Mac/CatalogEditor/Views/ShootingAttributeEditorSheet.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/LivePanel/Views/ShootingWhiteBalanceMenu.hpp"
#include "Mac/LivePanel/Views/ShootingWhiteBalanceProgressBar.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/Workspace/Views/ShootingOpenWithMenu.hpp"
#include "Mac/Workspace/Views/ShootingSplitHandle.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHeader.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHostSettings.hpp"
#include "Mac/WorkspaceContract/Views/ShootingCropSessionLink.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Shared/Workspace/ShootingWorkspaceLayout.hpp"

namespace kelmora {

namespace Settings = ShootingWorkspaceSettings;
namespace Layout = ShootingWorkspaceLayout;

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

// Rounds a non-negative size to the nearest pixel: 240.4 gives 240 and 240.5 gives 241.
int pixels(double points) {
  return static_cast<int>(points + 0.5);
}

}  // namespace

// The view's side of its parts' context: the values and panes it holds and its own flows. Members of
// the view it reads may change at any time; it reads them when asked.
class ShootingLiveView::Context final : public ShootingLiveViewContext, public ShootingLiveViewCommands {
 public:
  explicit Context(ShootingLiveView& view) : view_(view) {}

  ShootingWorkspaceAssembly* workspace() const override { return view_.inputs_.workspace; }
  // A reference to the view's own inputs, whose content setInputs replaces; a callback that must
  // survive that has to be copied out.
  const ShootingLiveViewInputs& inputs() const override { return view_.inputs_; }
  ShootingLiveViewCommands* commands() override { return this; }
  ShootingFilmstripPart* filmstrip() override { return view_.filmstrip_; }
  ShootingViewerPart* viewer() override { return view_.viewer_; }
  ShootingInspectorPart* inspector() override { return view_.inspector_; }
  const ShootingLiveViewParts* parts() const override { return view_.parts_.get(); }
  ShootingCropSessionLink& cropSessionLink() override { return cropLink_; }

  void requestTrash(const std::set<std::string>& ids) override {
    // The set has no display order, so the IDs are taken from the filmstrip items instead. IDs
    // that match no item are dropped.
    std::vector<std::string> ordered;
    for (const auto& item : view_.actionItemsFor(ids)) ordered.push_back(item.id);
    view_.requestTrash(ordered);
  }
  void beginRename(const std::string&) override { view_.presentRename(); }
  void requestSessionDelete() override { view_.presentSessionDelete(); }
  void beginOriginalExport(const std::set<std::string>& ids) override { view_.beginOriginalExport(ids); }
  void beginConvertExport(const std::set<std::string>& ids) override { view_.beginConvertExport(ids); }
  void showSummary(const std::string& message) override {
    view_.operationSummary_ = message;
    // Presented at once, without waiting for a queued refresh.
    view_.syncPresentations();
  }
  void presentAttributeEditor() override {
    // The session under review wins; the opened live session is used only when none is reviewed,
    // and without either no editor opens.
    std::optional<UUID> sessionID = *view_.model().history().reviewingLiveSessionID;
    if (!sessionID && view_.inputs_.openedLiveStatus) sessionID = view_.inputs_.openedLiveStatus->sessionID;
    if (!sessionID) return;
    openShootingAttributeEditor(&view_, view_.inputs_.workspace->attributeCatalog(), *sessionID,
                                view_.inputs_.onAttributesChanged);
  }
  void presentCaptureGroup() override { view_.presentCaptureGroup(); }

 private:
  ShootingLiveView& view_;
  ShootingCropSessionLink cropLink_;
};

// Needs inputs with a workspace and a non-null set of parts; without given defaults the standard
// ones are used. The parts are made first because the body lays them out, and the model is
// observed only once the widgets its callbacks touch exist.
ShootingLiveView::ShootingLiveView(ShootingLiveViewInputs inputs, std::shared_ptr<Defaults> defaults,
                                   QWidget* parent, std::shared_ptr<const ShootingLiveViewParts> parts)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      defaults_(defaults ? std::move(defaults) : Defaults::standard()),
      parts_(std::move(parts)),
      context_(std::make_unique<Context>(*this)) {
  if (!parts_) throw std::logic_error("a workspace view needs the parts it is built from");
  setObjectName("shootingLiveView");
  setFocusPolicy(inputs_.interactive ? Qt::StrongFocus : Qt::NoFocus);
  setAutoFillBackground(true);
  // "Open With"'s other application is picked in a dialog over this window.
  QPointer<ShootingLiveView> self(this);
  inputs_.workspace->setApplicationChooser([self](auto answer) {
    ShootingOpenWithMenu::chooseApplication(self ? self->window() : nullptr, std::move(answer));
  });
  buildParts();
  buildBody();
  observeModel();
  refreshNow();
}

// Tears down in a fixed order: outside callbacks are cut first, then playback and presentation
// end, then subscriptions go, and the widgets are deleted last. A change published while the parts
// are being deleted therefore no longer reaches this view.
ShootingLiveView::~ShootingLiveView() {
  alive_ = false;
  keyMonitor_.reset();
  // Leaving the workspace: nothing plays on and the presentation window closes.
  if (inputs_.workspace != nullptr) {
    inputs_.workspace->setApplicationChooser(nullptr);
    if (auto viewer = inputs_.workspace->viewer()) viewer->stopPlayback();
    model().setBlocksFollowLatestNavigation(false);
    model().closePresentationForShootingExit();
  }
  subscriptions_.clear();
  settingObservations_.clear();
  // Presented widgets may still close or go away during the teardown; their signals must not call
  // into a half-destroyed view.
  for (auto& [name, widget] : presented_) {
    if (widget) widget->disconnect(this);
  }
  // The parts hold the context, a member of this view: they go while it still exists, not later with
  // the widget's children. The context answers no pane while they go.
  filmstrip_ = nullptr;
  viewer_ = nullptr;
  inspector_ = nullptr;
  // A copy, because each deletion removes the child from the live list. Children that are not
  // widgets, such as the layout, are left to the base class.
  const QObjectList owned = children();
  for (QObject* child : owned) {
    if (auto* widget = qobject_cast<QWidget*>(child)) delete widget;
  }
}

// Dereferences without a check, so the workspace and its model must both exist. The destructor
// tests the workspace before it calls this.
ImageCaptureBackgroundShootingService& ShootingLiveView::model() const {
  return *inputs_.workspace->model();
}

ShootingWorkspaceHistory& ShootingLiveView::history() const {
  return *inputs_.workspace->topics().history();
}

Defaults& ShootingLiveView::defaults() const {
  return *defaults_;
}

ShootingLiveViewContext& ShootingLiveView::context() {
  return *context_;
}

// Finds the items for these IDs in filmstrip order. Visible items take precedence over the full
// list: for {a, b} with only b visible the result is b alone, and hidden items are returned only
// when none of the IDs is visible.
std::vector<ShootingFilmstripItem> ShootingLiveView::actionItemsFor(const std::set<std::string>& ids) const {
  std::vector<ShootingFilmstripItem> items;
  if (ids.empty()) return items;
  for (const auto& item : model().filters().visibleFilmstripLayout().items) {
    if (ids.contains(item.id)) items.push_back(item);
  }
  if (!items.empty()) return items;
  for (const auto& item : model().selection().filmstripItems.value()) {
    if (ids.contains(item.id)) items.push_back(item);
  }
  return items;
}

// Makes the three required panes and the three drag handles as children of the body, but places
// none of them; buildBody and arrangeBody do that. A factory that returns null ends the
// construction with an exception.
void ShootingLiveView::buildParts() {
  body_ = new QWidget(this);
  body_->setObjectName("workspaceBody");
  filmstrip_ = parts_->filmstrip(*context_, body_);
  viewer_ = parts_->viewer(*context_, body_);
  inspector_ = parts_->inspector(*context_, body_);
  if (filmstrip_ == nullptr || viewer_ == nullptr || inspector_ == nullptr)
    throw std::logic_error("a workspace view needs its filmstrip, viewer and inspector parts");

  using Axis = ShootingSplitDrag::Axis;
  // During a drag the size lives only in the member and is applied as live; the stored setting
  // changes on release. From a stored 200 dragged to 260, the member holds 260 while the setting
  // still reads 200.
  leadingHandle_ = new ShootingSplitHandle(
      Axis::horizontal, Layout::leadingFilmstripWidth, true,
      {[this] {
         return Layout::current(liveFilmstripWidthLeading_, defaults().get(Settings::filmstripWidthLeading));
       },
       [this](double value) {
         liveFilmstripWidthLeading_ = value;
         applySizes(true);
       }},
      [this](double value) {
        // Stored before the live value is dropped, so the sizing that follows reads the released
        // width and does not jump back to the old one.
        defaults().set(Settings::filmstripWidthLeading, value);
        liveFilmstripWidthLeading_.reset();
        applySizes(false);
      },
      body_);
  leadingHandle_->setObjectName("leadingFilmstripHandle");
  // Works like the leading handle, but for the filmstrip's height; arrangeBody shows only one of
  // the two at a time.
  bottomHandle_ = new ShootingSplitHandle(
      Axis::vertical, Layout::bottomFilmstripHeight, false,
      {[this] {
         return Layout::current(liveFilmstripHeightBottom_, defaults().get(Settings::filmstripHeightBottom));
       },
       [this](double value) {
         liveFilmstripHeightBottom_ = value;
         applySizes(true);
       }},
      [this](double value) {
        defaults().set(Settings::filmstripHeightBottom, value);
        liveFilmstripHeightBottom_.reset();
        applySizes(false);
      },
      body_);
  bottomHandle_->setObjectName("bottomFilmstripHandle");
  // Stays in the row for both placements, so the inspector's width is independent of where the
  // filmstrip sits.
  inspectorHandle_ = new ShootingSplitHandle(
      Axis::horizontal, Layout::inspectorWidth, false,
      {[this] { return Layout::current(liveInspectorWidth_, defaults().get(Settings::inspectorWidth)); },
       [this](double value) {
         liveInspectorWidth_ = value;
         applySizes(true);
       }},
      [this](double value) {
        defaults().set(Settings::inspectorWidth, value);
        liveInspectorWidth_.reset();
        applySizes(false);
      },
      body_);
  inspectorHandle_->setObjectName("inspectorHandle");
}

// Stacks header band, divider and body, and puts the centre column, inspector handle and inspector
// into the body row. The filmstrip and viewer are left to arrangeBody, which can run again when
// the placement changes.
void ShootingLiveView::buildBody() {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // The header and, under it, the progress of a white-balance thumbnail run: both go with the header.
  headerBand_ = new QWidget(this);
  headerBand_->setObjectName("workspaceHeaderBand");
  auto* band = new QVBoxLayout(headerBand_);
  band->setContentsMargins(0, 0, 0, 0);
  band->setSpacing(0);
  header_ = new ShootingWorkspaceHeader(headerBand_);
  header_->onBack = [this] { handleBack(); };
  header_->fillSessionMenu = [this](QMenu* menu) { fillSessionMenu(menu); };
  // The menu acts through the workspace's edits, so it is left out of the header when there are
  // none.
  if (inputs_.workspace->edits()) {
    header_->setWhiteBalanceMenu(
        new ShootingWhiteBalanceMenu(inputs_.workspace->model(), inputs_.workspace->edits(), false));
  }
  band->addWidget(header_);
  whiteBalanceProgress_ = new ShootingWhiteBalanceProgressBar(inputs_.workspace->edits(), headerBand_);
  band->addWidget(whiteBalanceProgress_);
  column_->addWidget(headerBand_);
  headerDivider_ = divider(this);
  column_->addWidget(headerDivider_);
  // The selection workflow row sits here while group browsing is on (refreshTop).
  column_->addWidget(body_, 1);

  bodyRow_ = new QHBoxLayout(body_);
  bodyRow_->setContentsMargins(0, 0, 0, 0);
  bodyRow_->setSpacing(0);
  auto* centre = new QWidget(body_);
  centre->setObjectName("workspaceCentre");
  centre_ = new QVBoxLayout(centre);
  centre_->setContentsMargins(0, 0, 0, 0);
  centre_->setSpacing(0);
  bodyRow_->addWidget(centre, 1);
  bodyRow_->addWidget(inspectorHandle_);
  bodyRow_->addWidget(inspector_);
  // Has to be set before arranging, since placement() decodes this member and not the stored
  // setting.
  shownPlacementRaw_ = defaults().get(Settings::filmstripPlacement);
  arrangeBody();

  // The reaction is posted to the event loop instead of running inside the write to the settings.
  // The timer is bound to this view, so a pending call is dropped when the view is destroyed.
  settingObservations_.push_back(
      defaults().observe(std::string(Settings::filmstripPlacement.name),
                         [this](auto) { QTimer::singleShot(0, this, [this] { placementChanged(); }); }));
  // A width or height can also be changed from outside a drag; this brings the shown sizes in line
  // with the stored ones.
  for (const auto* key :
       {&Settings::filmstripWidthLeading, &Settings::filmstripHeightBottom, &Settings::inspectorWidth}) {
    settingObservations_.push_back(defaults().observe(std::string(key->name), [this](auto) {
      QTimer::singleShot(0, this, [this] {
        filmstripScrollToken_ += 1;
        applySizes(false);
      });
    }));
  }
}

// Goes by the placement last arranged, not the stored one. Between a settings write and
// placementChanged, sizes are thus still computed for the layout that is on screen.
FilmstripPlacement ShootingLiveView::placement() const {
  return filmstripPlacementFromRaw(shownPlacementRaw_);
}

// Passes both the drag value, if there is one, and the stored width along with the allowed range;
// the layout helper settles on the width to show.
double ShootingLiveView::shownLeadingWidth() const {
  return Layout::shown(Layout::leadingFilmstripWidth, liveFilmstripWidthLeading_,
                       defaults().get(Settings::filmstripWidthLeading));
}

double ShootingLiveView::shownBottomHeight() const {
  return Layout::shown(Layout::bottomFilmstripHeight, liveFilmstripHeightBottom_,
                       defaults().get(Settings::filmstripHeightBottom));
}

double ShootingLiveView::shownInspectorWidth() const {
  return Layout::shown(Layout::inspectorWidth, liveInspectorWidth_, defaults().get(Settings::inspectorWidth));
}

// Can be run for the first arrangement and for every later change: removing a widget from a layout
// that does not hold it does nothing.
void ShootingLiveView::arrangeBody() {
  // Filmstrip and its handle go where the placement puts them; viewer, inspector handle and inspector
  // always stay. Nothing animates.
  bodyRow_->removeWidget(filmstrip_);
  bodyRow_->removeWidget(leadingHandle_);
  centre_->removeWidget(viewer_);
  centre_->removeWidget(bottomHandle_);
  centre_->removeWidget(filmstrip_);
  // Lifts the fixed size of the previous placement. A strip fixed at 180 high at the bottom would
  // otherwise keep that height at the leading edge, where only the width is set.
  filmstrip_->setMinimumSize(0, 0);
  filmstrip_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // Added before the bottom handle and strip so that it sits above them; its stretch gives it the
  // height they leave.
  centre_->addWidget(viewer_, 1);
  if (placement() == FilmstripPlacement::bottom) {
    leadingHandle_->hide();
    centre_->addWidget(bottomHandle_);
    centre_->addWidget(filmstrip_);
    bottomHandle_->show();
  } else {
    bottomHandle_->hide();
    // Positions 0 and 1 put the strip and its handle ahead of the centre column that is already in
    // the row.
    bodyRow_->insertWidget(0, filmstrip_);
    bodyRow_->insertWidget(1, leadingHandle_);
    leadingHandle_->show();
  }
  filmstrip_->show();
  applySizes(false);
}

// Fixes only the filmstrip dimension that its placement governs: height at the bottom, width at
// the leading edge. The live flag is passed on so the strip can tell a running drag from a settled
// size.
void ShootingLiveView::applySizes(bool live) {
  const FilmstripPlacement where = placement();
  const double extent = where == FilmstripPlacement::bottom ? shownBottomHeight() : shownLeadingWidth();
  if (where == FilmstripPlacement::bottom) {
    filmstrip_->setFixedHeight(pixels(extent));
  } else {
    filmstrip_->setFixedWidth(pixels(extent));
  }
  inspector_->setFixedWidth(pixels(shownInspectorWidth()));
  const int columns = static_cast<int>(defaults().get(Settings::filmstripColumns));
  filmstrip_->setStrip(where, extent, columns, live);
}

void ShootingLiveView::placementChanged() {
  if (!alive_) return;
  const std::string raw = defaults().get(Settings::filmstripPlacement);
  // A write that leaves the value unchanged causes no rearranging.
  if (raw == shownPlacementRaw_) return;
  shownPlacementRaw_ = raw;
  // Sizes of an unfinished drag belong to the old layout; the new one starts from the stored
  // sizes. The inspector's width is not affected by the move.
  liveFilmstripWidthLeading_.reset();
  liveFilmstripHeightBottom_.reset();
  filmstripScrollToken_ += 1;
  arrangeBody();
}

// Subscribes to everything that can make the view stale. The subscriptions are owned by the view
// and capture it directly, so they must be cleared before its widgets go. The first value is
// skipped where a stream offers that, because the constructor does a full refresh itself.
void ShootingLiveView::observeModel() {
  auto& m = model();
  subscriptions_.push_back(m.objectWillChange().subscribe([this] { scheduleRefresh(); }));
  if (auto removal = inputs_.workspace->removal()) {
    subscriptions_.push_back(removal->objectWillChange().subscribe([this] { scheduleRefresh(); }));
  }
  if (inputs_.sessionIndex != nullptr) {
    subscriptions_.push_back(inputs_.sessionIndex->sessions().subscribe(
        [this](const auto&) { scheduleRefresh(); }, {.skipFirst = true}));
  }
  subscriptions_.push_back(m.selection().selectedPhotoID.subscribe(
      [this](const auto&) { selectedPhotoChanged(); }, {.skipFirst = true}));
  // Leaving a history review closes the presentation window; switching from one reviewed session
  // to another leaves it open.
  subscriptions_.push_back(m.history().reviewingLiveSessionID.subscribe(
      [this](const std::optional<UUID>& reviewing) {
        if (!reviewing) model().closePresentationForShootingExit();
      },
      {.skipFirst = true}));
  subscriptions_.push_back(
      m.attributeBrowse.subscribe([this](const auto&) { filmstripScrollToken_ += 1; }, {.skipFirst = true}));
  // The starting point for selectedPhotoChanged, which compares each published ID with this one.
  shownSelectedID_ = m.selection().selectedPhotoID.value();
}

void ShootingLiveView::selectedPhotoChanged() {
  // Publishing the same photo again must not interrupt a playing video; only a real change of
  // selection stops it.
  if (model().selection().selectedPhotoID.value() == shownSelectedID_) return;
  shownSelectedID_ = model().selection().selectedPhotoID.value();
  stopPlayback();
}

void ShootingLiveView::stopPlayback() {
  if (auto viewer = inputs_.workspace->viewer()) viewer->stopPlayback();
}

// Gathers a burst of changes into one refresh on the next pass of the event loop: three
// notifications in a row queue a single timer.
void ShootingLiveView::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // A direct refreshNow in the meantime clears the flag, and the queued call then has nothing
    // left to do.
    if (refreshQueued_) refreshNow();
  });
}

void ShootingLiveView::refreshNow() {
  // Cleared first, so that a change signalled while refreshing queues another pass instead of
  // being swallowed.
  refreshQueued_ = false;
  refreshTop();
  refreshHeader();
  syncPresentations();
}

// Replaces the inputs as a whole and refreshes at once, so header visibility and callbacks do not
// wait for a model change.
void ShootingLiveView::setInputs(ShootingLiveViewInputs inputs) {
  inputs_ = std::move(inputs);
  setFocusPolicy(inputs_.interactive ? Qt::StrongFocus : Qt::NoFocus);
  refreshNow();
}

void ShootingLiveView::setUndoManager(std::shared_ptr<UndoManager> manager) {
  undoManager_ = std::move(manager);
  // A hidden view does not touch the model's undo manager; showEvent hands over the stored one
  // later.
  if (isVisible()) model().setUndoManager(undoManager_);
}

// Shows or hides the header band and creates the workflow row only while group browsing is on. The
// row is deleted when browsing ends and built anew the next time.
void ShootingLiveView::refreshTop() {
  headerBand_->setVisible(inputs_.showsHeader);
  headerDivider_->setVisible(inputs_.showsHeader);
  const bool wantsWorkflow = model().liveGroupBrowseEnabled.value();
  if (wantsWorkflow && workflow_ == nullptr) {
    if (parts_) {
      workflow_ = parts_->selectionWorkflowControls(*context_, this);
      // The factory may return null; then no row or divider is added, and the next refresh asks
      // again.
      if (workflow_ != nullptr) {
        // Looked up before inserting: with the body at 2, the row goes to 2 and its divider to 3,
        // which moves the body to 4.
        const int at = column_->indexOf(body_);
        column_->insertWidget(at, workflow_);
        workflowDivider_ = divider(this);
        column_->insertWidget(at + 1, workflowDivider_);
      }
    }
  } else if (!wantsWorkflow && workflow_ != nullptr) {
    delete workflow_;
    // Reset because a null pointer is what tells the next refresh that a row has to be built.
    workflow_ = nullptr;
    delete workflowDivider_;
    workflowDivider_ = nullptr;
  }
}

void ShootingLiveView::refreshHeader() {
  // A hidden header is not kept current; setInputs refreshes right after it is turned on.
  if (!inputs_.showsHeader) return;
  auto& m = model();
  ShootingWorkspaceHeaderFacts facts;
  facts.session = m.session.value();
  facts.reviewingLiveShooting = m.history().reviewingLiveSessionID.value().has_value();
  facts.liveReviewTitle = m.history().liveReviewTitle.value();
  if (auto record = currentRecord()) facts.customTitle = record->customTitle();
  facts.destinationLabel = m.destinationLabel.value();
  facts.transferringCount = m.transferringCount.value();
  facts.errorCount = m.errorCount.value();
  facts.statusTitle = m.cameraStatusTitle.value();
  facts.transferredLabel = m.transferredLabel();
  if (facts.session) {
    const UUID sessionID = facts.session->sessionID;
    // Given as a function, so the ledger is read only if the header asks for the number.
    facts.historicalPhotoCount = [&m, sessionID]() -> std::int64_t {
      std::int64_t count = 0;
      for (const auto& row : m.ledger().records(sessionID)) {
        // Counts photos that were received and have a destination: of a received row with a path,
        // a received row without one and a row in another state, one counts.
        if (row.status == ShootingPhotoTransferState::received && !row.destinationPath.empty()) ++count;
      }
      return count;
    };
  }
  header_->show(facts);
}

// Leaves the innermost state first: a history review, then a completed review, and only otherwise
// the workspace itself.
void ShootingLiveView::handleBack() {
  auto& m = model();
  if (m.history().reviewingLiveSessionID.value()) {
    history().dismissLiveHistory();
  } else if (m.isCompletedReview()) {
    history().dismissCompletedReview();
  } else {
    m.suppressWorkspace();
  }
}

void ShootingLiveView::fillSessionMenu(QMenu* menu) {
  parts_->fillSessionMenu(menu, *context_);
}

// Yields nothing when no photo is selected, and also when the selected ID is not in the filmstrip.
std::optional<ShootingFilmstripItem> ShootingLiveView::selected() const {
  const auto& id = model().selection().selectedPhotoID.value();
  if (!id) return std::nullopt;
  for (const auto& item : model().selection().filmstripItems.value()) {
    if (item.id == *id) return item;
  }
  return std::nullopt;
}

// A multiple selection wins over the single one: with {a, b} selected together and c as the single
// photo, the result is {a, b}. Without either the set is empty.
std::set<std::string> ShootingLiveView::actionIDs() const {
  if (!model().selection().selectedPhotoIDs.value().empty())
    return model().selection().selectedPhotoIDs.value();
  if (const auto& id = model().selection().selectedPhotoID.value()) return {*id};
  return {};
}

std::vector<ShootingFilmstripItem> ShootingLiveView::actionItems() const {
  return actionItemsFor(actionIDs());
}

// Looks up the index entry for the model's session; without a session, an index or a matching
// entry there is none, and the header then gets no custom title.
std::optional<ShootingSessionRecord> ShootingLiveView::currentRecord() const {
  const auto& session = model().session.value();
  if (!session || inputs_.sessionIndex == nullptr) return std::nullopt;
  for (const auto& record : inputs_.sessionIndex->sessions().value()) {
    if (record.sessionID == session->sessionID) return record;
  }
  return std::nullopt;
}

void ShootingLiveView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window's undo manager is the model's while the view is shown.
  model().setUndoManager(undoManager_);
  // The view can be shown again without the monitor having been dropped, so an existing one is
  // kept.
  if (!keyMonitor_ && inputs_.interactive) keyMonitor_ = parts_->keyMonitor(*context_, this);
  applySizes(false);
}

void ShootingLiveView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide comes from the window system, for instance when the window is minimised.
  // Playback and the key monitor are then left alone; only a hide made by the application counts
  // as leaving the workspace.
  if (event->spontaneous()) return;
  keyMonitor_.reset();
  stopPlayback();
  model().setBlocksFollowLatestNavigation(false);
  model().closePresentationForShootingExit();
}

}  // namespace kelmora
