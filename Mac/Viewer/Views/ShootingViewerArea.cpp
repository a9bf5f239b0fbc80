/*
 * Builds and drives the photo viewer: a mode switcher on top, a stack holding the single-photo
 * page or two compare panes, and a footer with zoom, navigation and status. Changes published by
 * the model and the viewer arrive through the subscriptions made in observe() and mostly end in
 * refresh(), which redraws the page of the current mode and then the footer. The zoom view reports
 * back through callbacks that update shared fields such as the pending flag and the displayed
 * layer size, and these feed the next footer and overlay state. Widgets must be built before
 * observe() runs, because it already writes to the footer, and the first refresh() comes last.
 */
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Mac/Crop/Views/ShootingCropSurface.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ElidedLabel.hpp"
#include "Mac/Viewer/ShootingViewerCompare.hpp"
#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingComparePane.hpp"
#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"
#include "Mac/Viewer/Views/ShootingDepthSection.hpp"
#include "Mac/Viewer/Views/ShootingPresentationScene.hpp"
#include "Mac/Viewer/Views/ShootingViewerFooterLayout.hpp"
#include "Mac/Viewer/Views/ShootingViewerProcessingOverlayGate.hpp"
#include "Mac/Viewer/Views/ShootingZoomScrollView.hpp"
#include "Mac/Viewer/Views/ShootingZoomView.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/WorkspaceContract/Views/ShootingCropSessionLink.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Develop/ShootingRawViewerPolicies.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Viewer/ShootingCompareDisplay.hpp"
#include "Shared/Viewer/ShootingViewerDisplayedResolutionStatus.hpp"
#include "Shared/Viewer/ShootingViewerProcessingOverlayPolicy.hpp"

namespace kelmora {

namespace {

QString qtext(const std::string& key) {
  return QString::fromStdString(L::text(key));
}

// The result points into the given vector, so it holds only while that vector lives and is not
// changed. A missing id and an id that is not in the strip both give null, and callers treat the
// two alike.
const ShootingFilmstripItem* findItem(const std::vector<ShootingFilmstripItem>& items,
                                      const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& item : items) {
    if (item.id == *id) return &item;
  }
  return nullptr;
}

// The folder part is cut off first, so a dot in a directory name cannot influence the decision.
bool isRawPath(const std::string& path) {
  return ShootingMediaRules::isRawFilename(std::filesystem::path(path).filename().string());
}

}  // namespace

// Short access to the workspace the context hands out. The pointer is borrowed, not owned, so the
// workspace has to outlive this area, whose destructor still goes through it to stop playback.
struct ShootingViewerArea::Bindings {
  ShootingWorkspaceAssembly* workspace;
  ImageCaptureBackgroundShootingService& model() const { return *workspace->model(); }
  const ShootingWorkspaceTopics& topics() const { return workspace->topics(); }
  ShootingWorkspaceViewer& viewer() const { return *workspace->viewer(); }
  // May be null, so callers test it before use. The raw pointer is meant for the length of one
  // call; a callback that is kept longer holds a weak pointer instead, as addDepthInputs() does.
  ShootingWorkspaceEdits* edits() const { return workspace->edits().get(); }
};

// The order of the steps matters: buildFooter() styles the switcher made by buildModeChips(),
// connectFooter() needs the buttons, and observe() fills the RAW status label at once. The closing
// refresh() then touches every part built before it.
ShootingViewerArea::ShootingViewerArea(ShootingLiveViewContext& context, QWidget* parent)
    : ShootingViewerPart(parent),
      context_(context),
      b_(std::make_unique<Bindings>(Bindings{context.workspace()})) {
  setObjectName("shootingViewer");
  setAutoFillBackground(true);
  QPalette dark = palette();
  dark.setColor(QPalette::Window, QColor(18, 18, 18));
  dark.setColor(QPalette::WindowText, QColor(255, 255, 255, 209));
  dark.setColor(QPalette::ButtonText, QColor(255, 255, 255, 209));
  setPalette(dark);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  buildModeChips(*column);
  buildContent(*column);
  buildFooter(*column);
  connectFooter();

  installPresentationBridge();
  // Recorded before subscribing, so that a later notice carrying the same photo is not taken for a
  // change of photo, which would stop playback and drop the wish for native detail.
  lastSelectedPhotoID_ = b_->model().selection().selectedPhotoID.value();
  observe();
  // A crop edit opening or closing and the playback taking or leaving the photo change what the single
  // viewer shows over the image.
  cropListener_ = context_.cropSessionLink().listen([this] {
    const bool open = cropEditing();
    // The link can call for reasons other than opening or closing. Comparing with the last known
    // state lets just the two transitions through.
    if (open == lastCropOpen_) return;
    lastCropOpen_ = open;
    refreshSingle();
    refreshFooter();  // the bitmap on screen changes from the zoom view's to the crop editor's, or back
  });
  // Later, not inside the change: the player itself stops playback while this viewer refreshes it.
  subscriptions_.push_back(b_->viewer().playbackOccupancyChanged.subscribe([this] {
    // Several occupancy changes before the main queue gets its turn lead to one refresh. The flag
    // is lowered before refreshSingle() runs, so a change caused by that refresh can post the next
    // one.
    if (playbackRefreshPosted_) return;
    playbackRefreshPosted_ = true;
    DispatchQueue::main().async([this, alive = std::weak_ptr<int>(alive_)] {
      // The queue may run this after the area is gone. The weak pointer is tested before a field
      // is touched, because even resetting the flag would write to freed memory.
      if (alive.expired()) return;
      playbackRefreshPosted_ = false;
      refreshSingle();
    });
  }));
  // The stack sizes the single page on its own, later than this area when the section was hidden: the
  // page's layers follow the page, not the area.
  single_->installEventFilter(this);
  refresh();
}

// Makes one row with both mode buttons. More than one row can exist at a time, the switcher's own
// and those handed out by makeModeChips(), so each pair is remembered in modeChips_ and refresh()
// keeps the checked states of them all in step.
QWidget* ShootingViewerArea::newModeChips(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* chips = new QHBoxLayout(row);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(0);
  const auto chip = [this, row](const char* name, const std::string& key, ShootingViewerMode mode) {
    auto* b = new QToolButton(row);
    b->setObjectName(name);
    b->setText(qtext(key));
    // The buttons are not in an exclusive group, so a click on the chip of the current mode
    // unchecks it. setViewerMode() therefore refreshes even when the mode stays the same, which
    // checks the chip again.
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setChecked(viewerMode_ == mode);
    // The viewer is the receiver: a row that outlives it calls nothing.
    connect(b, &QToolButton::clicked, this, [this, mode] { setViewerMode(mode); });
    return b;
  };
  ModeChips pair{chip("viewerModeSingle", "shooting.viewer.mode.single", ShootingViewerMode::single),
                 chip("viewerModeCompare", "shooting.viewer.mode.compare", ShootingViewerMode::compare)};
  chips->addWidget(pair.single);
  chips->addWidget(pair.compare);
  // Pairs whose button has been destroyed are dropped here, so the list does not grow each time a
  // host throws its row away and asks for another.
  std::erase_if(modeChips_, [](const ModeChips& kept) { return !kept.single; });
  modeChips_.push_back(pair);
  return row;
}

QWidget* ShootingViewerArea::makeModeChips(QWidget* parent) {
  return newModeChips(parent);
}

void ShootingViewerArea::buildModeChips(QVBoxLayout& column) {
  // The switcher above the viewer; while a live group is browsed the chips sit in the workspace's
  // selection workflow row instead (makeModeChips).
  switcher_ = new QWidget(this);
  auto* row = new QHBoxLayout(switcher_);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(0);
  row->addWidget(newModeChips(switcher_));
  row->addStretch(1);
  column.addWidget(switcher_);
}

// The layers of the single page have no layout: they are plain children of single_ that overlap,
// and placeSingleLayers() gives them their geometry and stacking order. The two compare panes do
// sit in a layout, with equal stretch, and so share the width evenly.
void ShootingViewerArea::buildContent(QVBoxLayout& column) {
  // Content: the single viewer or the compare row.
  content_ = new QStackedWidget(this);
  single_ = new QWidget(content_);
  zoomView_ = new ShootingZoomView(single_);
  status_ = new QLabel(single_);
  status_->setAlignment(Qt::AlignCenter);
  status_->setTextFormat(Qt::PlainText);
  // The label is stretched over the whole page, so without this it would swallow the clicks and
  // scrolls meant for the picture under it.
  status_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  gate_ = new ShootingViewerProcessingOverlayGate(single_);
  notice_ = new QLabel(single_);
  notice_->setObjectName("viewerPreviewNotice");
  notice_->setTextFormat(Qt::PlainText);
  notice_->setWordWrap(true);
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setStyleSheet("background: rgba(40,40,40,210); color: white; border-radius: 8px; padding: 8px;");
  depthPill_ = makeShootingDepthStatusPill(context_, single_);
  depthPill_->setObjectName("viewerDepthStatusPill");
  // Both the parts and the player they make may be missing. player_ then stays null, which is why
  // its other uses test it first, and the viewer shows still images alone.
  if (const ShootingLiveViewParts* parts = context_.parts()) {
    player_ = parts->player(context_, single_);
    if (player_) player_->hide();
  }
  content_->addWidget(single_);
  compareRow_ = new QWidget(content_);
  auto* row = new QHBoxLayout(compareRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  leftPane_ = new ShootingComparePane(ShootingCompareSide::left, compareRow_);
  rightPane_ = new ShootingComparePane(ShootingCompareSide::right, compareRow_);
  row->addWidget(leftPane_, 1);
  row->addWidget(rightPane_, 1);
  content_->addWidget(compareRow_);
  column.addWidget(content_, 1);
  wireComparePanes();
}

// Each callback captures the side, not a photo, and looks the photo up when it runs. A pane can
// therefore change its photo without being wired again.
void ShootingViewerArea::wireComparePanes() {
  for (ShootingComparePane* pane : {leftPane_, rightPane_}) {
    const ShootingCompareSide side = pane->side();
    pane->onClick = [this, side] {
      // The focus moves before the photo is looked up, so clicking an empty pane still makes it
      // the target of the next arrow step. With no photo to focus, the pipeline and the panes are
      // brought up to date directly.
      compare_.focus = side;
      if (const auto id = comparePhotoID(side)) {
        focusComparePhoto(*id);
      } else {
        syncFocusedComparePipelineIfNeeded();
        refreshCompareViews();
      }
    };
    pane->onDropPhoto = [this, side](const std::string& id) { assignCompareSide(side, id); };
    pane->onTogglePick = [this, side] {
      if (const auto id = comparePhotoID(side)) b_->topics().marks()->applyPick({*id});
    };
    pane->onToggleReject = [this, side] {
      if (const auto id = comparePhotoID(side)) b_->topics().marks()->applyReject({*id});
    };
  }
}

// Lays out three lines: the zoom controls with the navigation at the right, the presentation
// button with the RAW status, and a line that starts empty. Signals are connected separately in
// connectFooter(), and texts that depend on state are left to the refresh methods.
void ShootingViewerArea::buildFooter(QVBoxLayout& column) {
  auto* footer = new QWidget(this);
  footer->setObjectName("viewerFooter");
  footer->setStyleSheet(
      "QToolButton, QPushButton { color: rgba(255,255,255,209); background: transparent; border: none;"
      " padding: 2px 6px; } QToolButton:disabled { color: rgba(255,255,255,80); }"
      " QPushButton:checked { font-weight: 600; background: rgba(80,80,90,140); border-radius: 5px; }"
      " QLabel, QCheckBox { color: rgba(255,255,255,209); }");
  // The switcher is not a child of the footer, so the footer's style sheet does not reach it and
  // it needs its own.
  switcher_->setStyleSheet(
      "QToolButton { color: rgba(255,255,255,209); background: transparent; border: none;"
      " padding: 4px 10px; border-radius: 5px; } QToolButton:checked { font-weight: 600;"
      " background: rgba(80,80,90,140); }");
  auto* lines = new QVBoxLayout(footer);
  lines->setContentsMargins(14, 7, 14, 7);
  lines->setSpacing(4);
  auto* controls = new QHBoxLayout;
  controls->setSpacing(12);
  fitButton_ = new QPushButton(qtext("shooting.mac.fit"), footer);
  fitButton_->setObjectName("viewerFit");
  hundredButton_ = new QPushButton(qtext("100%"), footer);
  hundredButton_->setObjectName("viewerHundred");
  // The controls after the displayed size move to a later row before it is shortened (see the
  // footer layout below); only in a viewer too narrow for the size alone do it and the RAW status give
  // way, shortened with "…" and whole in their tooltips, rather than cutting off a digit or the end.
  resolution_ = new ElidedLabel({}, footer);
  resolution_->setObjectName("viewerResolution");
  resolution_->setOwnToolTip(QStringLiteral("Currently displayed viewer bitmap (not the in-flight request)"));
  zoomOut_ = new QToolButton(footer);
  zoomOut_->setText(qtext("\u2212"));
  zoomOut_->setAccessibleName(qtext("\u2212"));
  zoomIn_ = new QToolButton(footer);
  zoomIn_->setText(qtext("+"));
  zoomIn_->setAccessibleName(qtext("+"));
  followLatest_ = new QCheckBox(qtext("shooting.mac.follow_latest"), footer);
  followLatest_->setObjectName("viewerFollowLatest");
  previous_ = new QToolButton(footer);
  previous_->setObjectName("viewerPrevious");
  previous_->setText(QStringLiteral("\u2039"));
  previous_->setAccessibleName(qtext("shooting.workspace.previous"));
  previous_->setToolTip(qtext("shooting.workspace.previous"));
  position_ = new QLabel(footer);
  position_->setObjectName("viewerPosition");
  next_ = new QToolButton(footer);
  next_->setObjectName("viewerNext");
  next_->setText(QStringLiteral("\u203A"));
  next_->setAccessibleName(qtext("shooting.workspace.next"));
  next_->setToolTip(qtext("shooting.workspace.next"));
  for (QWidget* w : std::initializer_list<QWidget*>{fitButton_, hundredButton_, resolution_, zoomOut_,
                                                    zoomIn_, followLatest_}) {
    controls->addWidget(w);
  }
  controls->addStretch(1);
  auto* navigation = new QWidget(footer);
  navigation->setObjectName("viewerNavigation");
  auto* steps = new QHBoxLayout(navigation);
  // The flexible space before the group is at least 8 points wide: the group brings them along, so a
  // row it has left keeps no room for it.
  steps->setContentsMargins(8, 0, 0, 0);
  steps->setSpacing(12);
  steps->addWidget(previous_);
  steps->addWidget(position_);
  steps->addWidget(next_);
  controls->addWidget(navigation);
  lines->addLayout(controls);
  presentation_ = new QPushButton(footer);
  presentation_->setObjectName("viewerPresentation");
  presentation_->setFlat(true);
  auto* lastLine = new QHBoxLayout;
  lastLine->setSpacing(12);
  lastLine->addWidget(presentation_);
  nativeRawStatus_ = new ElidedLabel({}, footer);
  nativeRawStatus_->setObjectName("viewerNativeRawStatus");
  lastLine->addWidget(nativeRawStatus_, 1);
  lines->addLayout(lastLine);
  // A narrow viewer (a window of 1024 points beside the filmstrip and the inspector) cannot hold the
  // first row whole: its navigation moves to a later row rather than cutting the texts before it, and
  // when that is not enough the controls after the displayed size follow it there.
  auto* navigationLine = new QHBoxLayout;
  navigationLine->setSpacing(12);
  navigationLine->addStretch(1);
  lines->addLayout(navigationLine);
  // Names the rows from top to bottom with the widgets each one starts with, then the navigation
  // group and the controls that may move after it. A control added to the first row above has to
  // be entered in this list as well, or the two descriptions of the row no longer agree.
  new ShootingViewerFooterLayout(
      *footer,
      {{controls, {fitButton_, hundredButton_, resolution_, zoomOut_, zoomIn_, followLatest_}},
       {lastLine, {presentation_, nativeRawStatus_}},
       {navigationLine, {}}},
      *navigation, {zoomOut_, zoomIn_, followLatest_});
  // Created idle. refreshNativeRawStatus() starts it while a RAW phase is running and stops it
  // afterwards, so the text is rebuilt about ten times a second during that phase and not at all
  // otherwise.
  nativeRawTick_ = new QTimer(this);
  nativeRawTick_->setInterval(100);
  connect(nativeRawTick_, &QTimer::timeout, this, [this] { refreshNativeRawStatus(); });
  column.addWidget(footer);
}

// The footer's buttons drive the zoom, the navigation, following the latest photo and the presentation.
void ShootingViewerArea::connectFooter() {
  // Checkable, so the one that sets the zoom now reads as pressed; a free zoom checks neither.
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{fitButton_, hundredButton_}) {
    static_cast<QPushButton*>(button)->setFlat(true);
    button->setCheckable(true);
  }
  connect(fitButton_, &QPushButton::clicked, this, [this] { zoomFit(); });
  connect(hundredButton_, &QPushButton::clicked, this, [this] { zoomHundred(); });
  // The two factors undo each other: 0.8 × 1.25 = 1, so one step out followed by one step in
  // returns to the scale it started from.
  connect(zoomOut_, &QToolButton::clicked, this, [this] { zoomBy(0.8); });
  connect(zoomIn_, &QToolButton::clicked, this, [this] { zoomBy(1.25); });
  connect(previous_, &QToolButton::clicked, this, [this] { navigateViewer(-1); });
  connect(next_, &QToolButton::clicked, this, [this] { navigateViewer(1); });
  // The signal is clicked, not toggled: refreshFooter() sets the box from the model with
  // setChecked(), which emits toggled but not clicked. The program's own update therefore never
  // comes back here as if the user had asked for it.
  connect(followLatest_, &QCheckBox::clicked, this, [this](bool on) {
    if (on) {
      b_->topics().selection()->resumeFollowLatest();
    } else {
      b_->topics().selection()->setFollowLatest(false);
    }
  });
  connect(presentation_, &QPushButton::clicked, this, [this] { b_->model().openOrFocusPresentation(); });
}

// Listeners go first, so that stopping playback, which may announce a change of occupancy, no
// longer calls into an area that is being torn down. Child widgets are deleted later by the base
// class, after the fields are gone, which is what the alive_ checks in their callbacks are for.
ShootingViewerArea::~ShootingViewerArea() {
  context_.cropSessionLink().stop(cropListener_);
  subscriptions_.clear();
  b_->viewer().stopPlayback();
}

// False when there is no player, and otherwise whatever the player answers, so a caller can tell
// that the request had no effect here.
bool ShootingViewerArea::togglePlayback() {
  return player_ != nullptr && player_->togglePlayback();
}

// Asks the inspector each time instead of keeping a copy. With no inspector the answer is no.
bool ShootingViewerArea::cropEditing() {
  const ShootingInspectorPart* inspector = context_.inspector();
  return inspector != nullptr && inspector->cropEditing();
}

// Connects the model to the presentation window through the shared scene. The actions capture
// nothing and look the scene's hooks up when called, so they do not depend on this area staying
// alive, and a hook that is set later is still found.
void ShootingViewerArea::installPresentationBridge() {
  ShootingPresentationScene& scene = ShootingPresentationScene::shared();
  scene.source = b_->workspace->model();
  b_->model().installPresentationWindowActions(
      [] {
        if (auto& open = ShootingPresentationScene::shared().open) open();
      },
      [] {
        const auto& window = ShootingPresentationScene::shared().window;
        return window && window() != nullptr;
      },
      [] {
        if (auto& open = ShootingPresentationScene::shared().open) open();
      },
      [] {
        const auto& window = ShootingPresentationScene::shared().window;
        // window may be an empty function, or may return null when no window is open. Both cases
        // end up as null here, so closing twice does nothing.
        if (QWidget* open = window ? window() : nullptr) open->close();
      });
}

// The subscriptions fall into three groups: changes to the picture or its state run the full
// refresh(), changes to filtering or order touch just the footer, and RAW progress touches just
// its own label. Putting a new source in the narrowest group that covers it keeps bursts of
// changes cheap.
void ShootingViewerArea::observe() {
  auto& model = b_->model();
  auto& viewer = b_->viewer();
  const SubscribeOptions skip{true};
  const auto each = [this] { refresh(); };
  subscriptions_.push_back(
      model.selection().selectedPhotoID.subscribe([this](const auto&) { onSelectionChanged(); }, skip));
  subscriptions_.push_back(model.selection().filmstripItems.subscribe([each](const auto&) { each(); }, skip));
  subscriptions_.push_back(model.selection().followLatest.subscribe([each](const auto&) { each(); }, skip));
  subscriptions_.push_back(model.liveGroupBrowseEnabled.subscribe([each](const auto&) { each(); }, skip));
  subscriptions_.push_back(model.liveAttributeCatalog.subscribe([each](const auto&) { each(); }, skip));
  // What the filmstrip shows, and in which order, changes without a change of the items: the position
  // in the footer counts the visible photos.
  const auto footer = [this](const auto&) { refreshFooter(); };
  subscriptions_.push_back(model.filters().reviewFilter.subscribe(footer, skip));
  subscriptions_.push_back(model.filters().selectionFilter.subscribe(footer, skip));
  subscriptions_.push_back(model.filters().liveSelections.subscribe(footer, skip));
  subscriptions_.push_back(model.attributeBrowse.subscribe(footer, skip));
  subscriptions_.push_back(model.liveGroupBrowse.subscribe(footer, skip));
  subscriptions_.push_back(model.filters().filmstripSort.subscribe(footer, skip));
  subscriptions_.push_back(model.filters().filmstripGroupingModes.subscribe(footer, skip));
  // A crop belongs to the recipe of a photo, so the compare panes are told first that their
  // pictures may be outdated. refresh() then redraws whichever page is showing.
  subscriptions_.push_back(model.history().photoCrops.subscribe(
      [this](const auto&) {
        refreshComparePanesForRecipeChange();
        refresh();
      },
      skip));
  subscriptions_.push_back(viewer.largePreview.subscribe(
      [this](const auto&) {
        syncFocusedComparePipelineIfNeeded();
        refresh();
      },
      skip));
  subscriptions_.push_back(viewer.inspectionPreview.subscribe([each](const auto&) { each(); }, skip));
  subscriptions_.push_back(viewer.viewerPreviewTier.subscribe(
      [this](ShootingPreviewTier tier) {
        // A failed preview will not be presented any more, so the wait for it ends here. Otherwise
        // the flag would go on counting as busy for the single viewer.
        if (tier == ShootingPreviewTier::failed) viewerPresentationPending_ = false;
        syncFocusedComparePipelineIfNeeded();
        refresh();
      },
      skip));
  subscriptions_.push_back(viewer.loadingOriginalResolution.subscribe([each](const auto&) { each(); }, skip));
  subscriptions_.push_back(viewer.rawPreviewNotice.subscribe([each](const auto&) { each(); }, skip));
  const auto nativeStatus = [this](const auto&) { refreshNativeRawStatus(); };
  subscriptions_.push_back(viewer.nativeRawStatus.subscribe(nativeStatus, skip));
  subscriptions_.push_back(viewer.nativeRawMetrics.subscribe(nativeStatus, skip));
  // The constructor's closing refresh() does not update this label, so it gets its first text
  // here. The tick timer has to exist by now, since the call may start it.
  refreshNativeRawStatus();
  // Without edits there is nothing to observe for white balance, depth or commits, and the rest of
  // the viewer works without them.
  if (ShootingWorkspaceEdits* edits = b_->edits()) {
    subscriptions_.push_back(edits->whiteBalanceRevision.subscribe(
        [this](const auto&) {
          refreshComparePanesForRecipeChange();
          refresh();
        },
        skip));
    subscriptions_.push_back(edits->depthPreview.subscribe([each](const auto&) { each(); }, skip));
    // The focus mark and whether clicks set it.
    subscriptions_.push_back(edits->depthEdit.subscribe([each](const auto&) { each(); }, skip));
    subscriptions_.push_back(edits->depthAvailability.subscribe([each](const auto&) { each(); }, skip));
    subscriptions_.push_back(
        edits->shootingPreviewCommitShowsBusy.subscribe([each](const auto&) { each(); }, skip));
  }
}

void ShootingViewerArea::onSelectionChanged() {
  const auto selected = b_->model().selection().selectedPhotoID.value();
  // The same id can be published again. Just a real change drops the wish for native detail and
  // the pending flag, stops playback and sends the new photo's attributes to the presentation at
  // once, before its picture has been loaded.
  if (selected != lastSelectedPhotoID_) {
    lastSelectedPhotoID_ = selected;
    viewerWantsNativeDetail_ = false;
    viewerPresentationPending_ = false;
    b_->viewer().stopPlayback();
    refreshPresentationAttributesOnly();
  }
  syncFocusedComparePipelineIfNeeded();
  refresh();
}

// Picks the picture by priority: a depth preview that belongs to the selected photo, then the
// inspection image if detail is wanted and it matches the selection, then the large preview. The
// result is empty while none of them is there.
std::optional<ShootingDisplayImage> ShootingViewerArea::displayImage() const {
  const auto& model = b_->model();
  const auto& viewer = b_->viewer();
  if (ShootingWorkspaceEdits* edits = b_->edits()) {
    // The preview carries the id of its photo. Without the comparison, the depth picture of the
    // previous photo would stay on screen after a change of selection.
    if (edits->depthPreviewID.value() == model.selection().selectedPhotoID.value() &&
        edits->depthPreview.value()) {
      return ShootingDisplayGeometry::displayImage(edits->depthPreview.value(), nullptr, std::nullopt);
    }
  }
  const auto kind = zoom_.kind.kind;
  // Either the last zoom command or the stored wish is enough. The wish covers zooms made inside
  // the zoom view itself, which leave zoom_ as it was.
  const bool wantsNative = kind == ShootingZoomKind::Case::scale || kind == ShootingZoomKind::Case::hundred ||
                           viewerWantsNativeDetail_;
  if (wantsNative && viewer.inspection().inspectionPreviewMatchesSelection() &&
      viewer.inspectionPreview.value()) {
    return viewer.inspectionPreview.value();
  }
  return viewer.largePreview.value();
}

std::string ShootingViewerArea::viewerEditRevision() const {
  return b_->viewer().currentViewerEditToken(b_->model().selection().selectedPhotoID.value().value_or(""));
}

// Called by the zoom view when its own zoom may need more pixels than the shown bitmap has. It
// decides whether native detail is wanted, asks for it, and refreshes so that displayImage() can
// switch pictures.
void ShootingViewerArea::handleNativeZoomDemand(double m, double s, double d) {
  auto& viewer = b_->viewer();
  if (m <= 0.001) {
    viewerWantsNativeDetail_ = false;
    return;
  }
  // The size to compare against is the long edge of the bitmap, so 1200 × 800 and 800 × 1200 both
  // give 1200. The screen proxy is preferred, the source image comes next, and with neither the
  // usual screen edge stands in.
  const auto large = viewer.largePreview.value();
  ImageBitmapRef shown = ShootingDisplayGeometry::screenProxyCGImage(large);
  if (!shown) shown = ShootingDisplayGeometry::sourceCGImage(large);
  const int fit = shown ? std::max(shown->width(), shown->height())
                        : static_cast<int>(ShootingViewerDisplayedResolutionStatus::screenMaxEdge);
  // The last argument says whether detail is already in use, and it counts just when the loaded
  // inspection image is that of the selected photo. A wish left over from another picture does not
  // pass as detail in use.
  const bool matches = viewer.inspection().inspectionPreviewMatchesSelection();
  const bool holds =
      ShootingViewerNativeDemand::shouldRequestNative(fit, d, m, s, matches && viewerWantsNativeDetail_);
  if (holds) {
    viewerWantsNativeDetail_ = true;
    viewer.inspection().ensureNativeDetailForZoomDemand(m, s, d, false);
  } else if (!matches) {
    viewerWantsNativeDetail_ = false;
  }
  refresh();
}

void ShootingViewerArea::zoomFit() {
  zoom_ = zoom_.next(ShootingZoomCommand::fit());
  viewerWantsNativeDetail_ = false;
  auto& viewer = b_->viewer();
  // With no request in flight, nothing would come back to clear the loading flag, and the busy
  // overlay would go on counting it. While a request is running the flag is left alone.
  if (viewer.loadingOriginalResolution.value() && !viewer.inspectionInFlightKey()) {
    viewer.load().setLoadingOriginalResolution(false);
  }
  refresh();
}

// The command and the wish for detail are set before the requests go out, so if they publish a
// change straight away, the refresh it causes already reads the new zoom.
void ShootingViewerArea::zoomHundred() {
  zoom_ = zoom_.next(ShootingZoomCommand::hundred());
  viewerWantsNativeDetail_ = true;
  auto& viewer = b_->viewer();
  viewer.inspection().ensureNativeDetailForCurrentZoom(ShootingZoomCommand::hundred(),
                                                       zoomView_->devicePixelRatioF());
  viewer.inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
  refresh();
}

// The factor is a step relative to the present zoom, so pressing the button twice at 1.25 asks for
// 1.5625 times the scale.
void ShootingViewerArea::zoomBy(double factor) {
  zoom_ = zoom_.next(ShootingZoomCommand::scale(factor));
  viewerWantsNativeDetail_ = true;
  b_->viewer().inspection().ensureNativeDetailForCurrentZoom(ShootingZoomCommand::scale(factor),
                                                             zoomView_->devicePixelRatioF());
  refresh();
}

// Reads the zoom from the scroll view, because a scroll or pinch changes it without going through
// zoom_. A zoom view without a scroll view counts as fit.
ShootingZoomKind ShootingViewerArea::shownZoom() const {
  const ShootingZoomScrollView* s = zoomView_ ? zoomView_->scrollView() : nullptr;
  if (!s || s->zoomMode == ShootingZoomScrollView::ZoomMode::fit) return ShootingZoomCommand::fit();
  // 100 % means one image pixel for one screen pixel, so the backing scale is part of it: a
  // magnification of 0.5 on a display with scale 2 gives 1 and counts as 100 %. The tolerance
  // absorbs rounding in that product.
  const double scale = s->magnification() * s->backingScale();
  return std::abs(scale - 1) < 1e-9 ? ShootingZoomCommand::hundred() : ShootingZoomCommand::scale(scale);
}

void ShootingViewerArea::toggleZoom() {
  // From what is shown, not from the last command: after a photo change that command no longer holds.
  if (ShootingZoomCommand{zoom_.token, shownZoom()}.toggled().kind.kind == ShootingZoomKind::Case::fit) {
    zoomFit();
  } else {
    zoomHundred();
  }
}

// Describes the bitmap that is on screen now, looking at the crop editor first, then the layer
// size reported by the zoom view, then the image about to be shown. There is no label in compare
// mode, without a selection, without a bitmap or for a video.
std::optional<std::string> ShootingViewerArea::displayedResolutionLabel() const {
  const auto& model = b_->model();
  const auto selected = model.selection().selectedPhotoID.value();
  if (!selected || selected->empty() || viewerMode_ != ShootingViewerMode::single) return std::nullopt;
  std::int64_t w = 0, h = 0;
  // While the crop editor is open its surface covers the zoom view: the bitmap on screen is the one it
  // draws, not the zoom view's layer under it.
  auto* crop = dynamic_cast<ShootingCropCanvas*>(cropCanvas_);
  const QSize cropShown = crop && crop->isVisible() ? crop->surface().shownPixelSize() : QSize();
  if (cropShown.width() > 0 && cropShown.height() > 0) {
    w = cropShown.width();
    h = cropShown.height();
  } else if (displayedLayerPhotoID_ == *selected && displayedLayerWidth_ > 0 && displayedLayerHeight_ > 0) {
    // These numbers are used just when they were reported for the selected photo. After a change
    // of selection the old photo's size is passed over until the zoom view reports again.
    w = displayedLayerWidth_;
    h = displayedLayerHeight_;
  } else {
    const auto image = displayImage();
    ImageBitmapRef bitmap = ShootingDisplayGeometry::screenProxyCGImage(image);
    if (!bitmap) bitmap = ShootingDisplayGeometry::sourceCGImage(image);
    if (!bitmap) return std::nullopt;
    w = bitmap->width();
    h = bitmap->height();
  }
  const ShootingFilmstripItem* item = findItem(model.selection().filmstripItems.value(), selected);
  // A video's bitmap is only its small poster frame, not what plays: no wording fits it.
  if (item && item->mediaType == ShootingMediaType::video) return std::nullopt;
  const bool raw = item && isRawPath(item->path);
  const auto& viewer = b_->viewer();
  // A RAW photo is called loading just while the bitmap on screen is still of preview size. Once a
  // larger one is shown, its size is stated plainly even if a flag has not been cleared yet.
  const bool loading = raw &&
                       (viewer.loadingOriginalResolution.value() ||
                        viewer.viewerPreviewTier.value() == ShootingPreviewTier::developingNativeRaw) &&
                       std::max(w, h) <= ShootingViewerDisplayedResolutionStatus::screenMaxEdge;
  return ShootingViewerDisplayedResolutionStatus::wording(
      w, h, loading, raw, ShootingViewerDisplayedResolutionStatus::screenMaxEdge,
      ShootingViewerDisplayedResolutionStatus::thumbMaxEdge);
}

// Turns the index from zero into a position from one: index 0 of 12 photos gives 1 and 12. Without
// an index the position is 0, so a selected photo hidden by a filter reads as 0 of 12.
std::string ShootingViewerArea::positionLabel(std::optional<std::size_t> index, std::size_t count) const {
  const std::int64_t position = index && count >= 1 ? static_cast<std::int64_t>(*index) + 1 : 0;
  return L::format("shooting.workspace.position",
                   {CatalogArgument(position), CatalogArgument(std::int64_t(count))});
}

// Gives one row per attribute of the catalog, in sort order. The value stays empty when no photo
// is selected, when the photo has no assignment, or when the assigned value is no longer in the
// catalog, so the set of rows does not change from photo to photo.
std::vector<ShootingPresentationMirror::AttributeRow> ShootingViewerArea::presentationAttributeRows() const {
  const auto& model = b_->model();
  std::vector<LiveShootingAttribute> catalog = model.liveAttributeCatalog.value();
  // The live catalog wins when it has entries. Otherwise the attributes of the opened live status
  // are used, if there is one.
  if (catalog.empty()) {
    const auto& status = context_.inputs().openedLiveStatus;
    if (status) catalog = status->attributes;
  }
  // A stable sort keeps attributes with equal sort order in catalog order. If they could swap
  // places, the comparison in refresh() would see a change where there is none.
  std::stable_sort(catalog.begin(), catalog.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  const ShootingFilmstripItem* item =
      findItem(model.selection().filmstripItems.value(), model.selection().selectedPhotoID.value());
  std::vector<ShootingPresentationMirror::AttributeRow> rows;
  for (const auto& attribute : catalog) {
    ShootingPresentationMirror::AttributeRow row{attribute.attributeID, attribute.displayName, std::nullopt};
    if (item) {
      const auto found = item->attributeAssignments.find(attributeKey(attribute.attributeID));
      if (found != item->attributeAssignments.end()) {
        for (const auto& value : attribute.values) {
          if (value.valueID == found->second) row.value = value.displayName;
        }
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Runs when the zoom view reports what it shows, so the presentation window receives the same
// bitmap, viewport and crop as the viewer. The photo id and edit revision go along to tie the
// picture to its photo and state of editing.
void ShootingViewerArea::publishPresentationMirror(const std::optional<ShootingDisplayImage>& image,
                                                   const ImageBitmapRef& bitmap,
                                                   const ShootingPresentationViewport& viewport,
                                                   const std::optional<ShootingViewerRect>& crop) {
  const auto& model = b_->model();
  const ShootingFilmstripItem* item =
      findItem(model.selection().filmstripItems.value(), model.selection().selectedPhotoID.value());
  ShootingPresentationMirror::Candidate candidate;
  candidate.photoID = model.selection().selectedPhotoID.value().value_or("");
  candidate.editRevision = viewerEditRevision();
  candidate.orientation = item ? item->orientation : 1;
  candidate.viewport = viewport;
  candidate.bitmapCropContentsRect = crop;
  candidate.attributeRows = presentationAttributeRows();
  candidate.image = image;
  candidate.cgImage = bitmap;
  b_->model().publishPresentation(std::move(candidate));
}

// Sends the rows without a picture, for changes that leave the image alone or come before it is
// ready. A photo that is not in the strip is given orientation 1, as in the full publication.
void ShootingViewerArea::refreshPresentationAttributesOnly() {
  auto& model = b_->model();
  const ShootingFilmstripItem* item =
      findItem(model.selection().filmstripItems.value(), model.selection().selectedPhotoID.value());
  model.refreshPresentationAttributesOnly(model.selection().selectedPhotoID.value().value_or(""),
                                          item ? item->orientation : 1, viewerEditRevision(),
                                          presentationAttributeRows());
}

// Brings the whole area in line with the model. The footer comes last because the zoom view may
// have changed its scale and layer size while the page was refreshed, and the footer reads both.
void ShootingViewerArea::refresh() {
  // Applying inputs to the child views can call back into this method. Such a nested call is
  // dropped, so a callback has to store its new state before calling, for the rest of the running
  // pass to pick up.
  if (refreshing_) return;
  refreshing_ = true;
  // Attribute rows shown in the presentation window: compared as shown, so a renamed attribute or value
  // reaches the open window too.
  if (auto rows = presentationAttributeRows(); rows != lastAttributeRows_) {
    lastAttributeRows_ = std::move(rows);
    refreshPresentationAttributesOnly();
  }
  switcher_->setVisible(!b_->model().liveGroupBrowseEnabled.value());
  for (const auto& chips : modeChips_) {
    if (chips.single) chips.single->setChecked(viewerMode_ == ShootingViewerMode::single);
    if (chips.compare) chips.compare->setChecked(viewerMode_ == ShootingViewerMode::compare);
  }
  content_->setCurrentWidget(viewerMode_ == ShootingViewerMode::single ? single_ : compareRow_);
  if (viewerMode_ == ShootingViewerMode::single) {
    refreshSingle();
  } else {
    refreshCompareViews();
  }
  refreshFooter();
  refreshing_ = false;
}

// Gathers everything the zoom view needs into one set of inputs, applies it, and then updates the
// layers above it. It can also be called on its own, by the crop listener and the playback
// refresh, so it checks the mode itself.
void ShootingViewerArea::refreshSingle() {
  if (viewerMode_ != ShootingViewerMode::single) return;
  const auto& model = b_->model();
  const auto selected = model.selection().selectedPhotoID.value();
  const ShootingFilmstripItem* item = findItem(model.selection().filmstripItems.value(), selected);
  const bool cropOpen = cropEditing();
  const auto image = displayImage();

  ShootingZoomViewInputs in;
  in.image = image;
  in.photoID = selected.value_or("");
  in.orientation = item ? item->orientation : 1;
  in.command = zoom_;
  addDepthInputs(in, cropOpen);
  const auto& crops = model.history().photoCrops.value();
  if (selected) {
    if (auto found = crops.find(*selected); found != crops.end()) in.displayedCrop = found->second;
  }
  in.editRevision = viewerEditRevision();
  // After a failure the awaited picture will not arrive, so the zoom view is told to give up
  // waiting for it.
  in.cancelPresentationAwait = b_->viewer().viewerPreviewTier.value() == ShootingPreviewTier::failed;
  addZoomViewCallbacks(in);
  // Has to come before the status layer: applying the inputs may report a change of the pending
  // flag, and refreshStatusLayer() below reads that flag to decide about the busy gate.
  zoomView_->apply(in);
  // While the crop editor lies on top, the mouse must not reach the picture beneath, where a drag
  // or wheel would move the hidden zoom.
  zoomView_->setAttribute(Qt::WA_TransparentForMouseEvents, cropOpen);

  refreshCropLayer(cropOpen, image.has_value());
  // The player over a video or a Live Photo.
  const bool plays = item && !cropOpen && item->mediaType != ShootingMediaType::photo;
  if (player_) {
    // The player receives null for a plain photo, for no photo and during a crop edit, so it lets
    // go of the previous item instead of merely being hidden with it.
    player_->show(plays ? item : nullptr);
    player_->setVisible(plays);
  }
  refreshStatusLayer(item, plays, cropOpen);
  placeSingleLayers();
}

// The depth focus the canvas offers, and where it stands, while the photo has depth and no crop is open.
void ShootingViewerArea::addDepthInputs(ShootingZoomViewInputs& in, bool cropOpen) {
  ShootingWorkspaceEdits* edits = b_->edits();
  if (!edits) return;
  in.acceptsDepthFocus = edits->depthAvailability.value() == KelmoraDepthAvailability::available && !cropOpen;
  in.depthDisplay = edits->depthDisplaySurface();
  if (const auto& edit = edits->depthEdit.value()) {
    in.focusNormalized = ShootingViewerPoint{edit->focusPointNormalized.x, edit->focusPointNormalized.y};
  }
  // The zoom view keeps this callback for as long as it likes. A weak pointer stops it from
  // extending the life of the edits, and a click after they are gone does nothing.
  std::weak_ptr<ShootingWorkspaceEdits> weakEdits = b_->workspace->edits();
  in.onDepthFocus = [weakEdits](ShootingViewerPoint point) {
    if (auto e = weakEdits.lock()) e->setDepthFocus({point.x, point.y});
  };
}

// What the zoom view tells this area back: presentation loading and mirroring, its own zooms, the
// layer's pixels and native zoom demand. Each does nothing once the area is gone.
void ShootingViewerArea::addZoomViewCallbacks(ShootingZoomViewInputs& in) {
  std::weak_ptr<int> alive = alive_;
  in.onPresentationLoadingChange = [this, alive](bool loading) {
    // The flag is stored before refresh() because that call returns at once when the report comes
    // from inside a running pass. The status layer, updated later in the same pass, then already
    // sees the new value.
    if (alive.expired() || viewerPresentationPending_ == loading) return;
    viewerPresentationPending_ = loading;
    refresh();
  };
  in.onPresentationMirrorSync = [this, alive](const auto& image, const auto& bitmap, const auto& viewport,
                                              const auto& crop) {
    if (!alive.expired()) publishPresentationMirror(image, bitmap, viewport, crop);
  };
  // A zoom of the view's own (a scroll, a pinch) moves it off fit or 100 %: the buttons follow.
  in.onDisplayedScale = [this, alive](double) {
    if (!alive.expired()) refreshFooter();
  };
  in.onDisplayedLayerPixelsChange = [this, alive](const std::string& id, int w, int h) {
    if (alive.expired()) return;
    // Reports that repeat the known photo and size are ignored, which spares the footer a refresh
    // for each of them.
    if (displayedLayerPhotoID_ == id && displayedLayerWidth_ == w && displayedLayerHeight_ == h) return;
    displayedLayerPhotoID_ = id;
    displayedLayerWidth_ = w;
    displayedLayerHeight_ = h;
    refreshFooter();
  };
  in.onNativeZoomDemand = [this, alive](double m, double s, double d) {
    if (!alive.expired()) handleNativeZoomDemand(m, s, d);
  };
}

// The crop frame, while a crop edit of the selected photo is open, and the zoom controls resting under it.
void ShootingViewerArea::refreshCropLayer(bool cropOpen, bool hasImage) {
  // The canvas is made the first time it is needed, when a crop is open and there is an image, and
  // is then kept and merely hidden between edits. If none could be made, the next refresh tries
  // again.
  if (cropOpen && hasImage && !cropCanvas_) {
    if (const ShootingLiveViewParts* parts = context_.parts())
      cropCanvas_ = parts->cropCanvas(context_, single_);
    // Just this type has a surface that reports the pixels it shows. With another widget as
    // canvas, the footer falls back to the zoom view's size.
    if (auto* crop = dynamic_cast<ShootingCropCanvas*>(cropCanvas_)) {
      crop->surface().onShownPixelsChange = [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) refreshFooter();
      };
    }
  }
  if (cropCanvas_) cropCanvas_->setVisible(cropOpen && hasImage);
  // The crop editor frames the photo itself (Ctrl+wheel or a pinch zooms the crop): the viewer's zoom
  // controls would act on the picture hidden under it, so they rest and say where the zoom went.
  const QString zoomHint = cropOpen ? qtext("shooting.viewer.zoom.inCropEditor") : QString();
  for (QAbstractButton* zoom :
       std::initializer_list<QAbstractButton*>{fitButton_, hundredButton_, zoomOut_, zoomIn_}) {
    zoom->setEnabled(!cropOpen);
    zoom->setToolTip(zoomHint);
  }
}

// Status layer: a missing original, a failed preview, the busy gate, and the RAW preview notice.
void ShootingViewerArea::refreshStatusLayer(const ShootingFilmstripItem* item, bool plays, bool cropOpen) {
  auto& viewer = b_->viewer();
  // Without a removal service the file cannot be checked, and the photo is then treated as
  // present.
  const bool missing =
      item && b_->workspace->removal() && !b_->workspace->removal()->photoFileExists(item->id, item->path);
  const bool failed = viewer.viewerPreviewTier.value() == ShootingPreviewTier::failed;
  const bool playing = plays && viewer.playbackOccupies(item->id);
  status_->setVisible(false);
  // The gate is shown or hidden only when that changes: each hide restarts its delay, and a refresh
  // comes with every change of the model, so hiding it here each time would keep the card from showing.
  bool gateShown = false;
  // A missing original comes before all else: its message shows even if the preview failed as
  // well. A failure is shown next, also during a crop edit, and the busy gate just when neither
  // applies, no crop is open and the item is not playing.
  if (missing) {
    status_->setText(QStringLiteral("\U0001F5BC\n") + qtext("shooting.storage.originalMissing"));
    status_->setStyleSheet("color: rgba(255,255,255,178);");
    status_->setVisible(true);
  } else if (item && !playing) {
    if (failed) {
      status_->setText(qtext("shooting.preview.failed"));
      status_->setStyleSheet("color: rgba(255,255,255,217);");
      status_->setVisible(true);
    } else if (!cropOpen) {
      const bool busy = ShootingViewerProcessingOverlayPolicy::isSingleViewerProcessing(
          viewer.viewerPreviewTier.value(),
          b_->edits() && b_->edits()->shootingPreviewCommitShowsBusy.value(), viewerPresentationPending_,
          viewer.loadingOriginalResolution.value());
      gate_->setInputs(busy, viewer.loadingOriginalResolution.value());
      gateShown = true;
    }
  }
  // isHidden() tells whether this widget itself was hidden, while isVisible() would also be false
  // when just a parent is. With the latter, a refresh in compare mode or in a closed window would
  // misjudge the gate's state.
  if (gate_->isHidden() == gateShown) gate_->setVisible(gateShown);
  const auto notice = viewer.rawPreviewNotice.value();
  notice_->setVisible(notice.has_value());
  if (notice) notice_->setText(QString::fromStdString(*notice));
}

// Each raise() puts its widget on top of those raised before it, so the order of the calls is the
// stacking order: crop, player, status, gate, notice, and the depth pill placed last. The zoom
// view is not raised and stays at the bottom.
void ShootingViewerArea::placeSingleLayers() {
  const QRect all = single_->rect();
  zoomView_->setGeometry(all);
  if (cropCanvas_) {
    cropCanvas_->setGeometry(all);
    cropCanvas_->raise();
  }
  if (player_) {
    player_->setGeometry(all);
    player_->raise();
  }
  status_->setGeometry(all);
  gate_->setGeometry(all);
  status_->raise();
  gate_->raise();
  // The width leaves 12 points on each side and stops at 520: a page 400 wide gives 376, one 1000
  // wide gives 520. The lower bound of 10 keeps a page that has no size yet from producing a
  // negative width. It is fixed before adjustSize(), since the height of wrapped text depends on
  // it.
  const int width = std::min(all.width() - 24, 520);
  notice_->setFixedWidth(std::max(width, 10));
  notice_->adjustSize();
  notice_->move((all.width() - notice_->width()) / 2, all.height() - notice_->height() - 12);
  notice_->raise();
  depthPill_->place();
}

void ShootingViewerArea::resizeEvent(QResizeEvent* event) {
  ShootingViewerPart::resizeEvent(event);
  placeSingleLayers();
}

// Just listens: the event goes on to the base class, so the page still handles its own resize.
bool ShootingViewerArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == single_ && event->type() == QEvent::Resize) placeSingleLayers();
  return ShootingViewerPart::eventFilter(watched, event);
}

// Updates the footer without touching the picture, so the zoom view's callbacks may call it even
// during a refresh. Following the latest photo is hidden in a completed review and disabled while
// comparing. The position is counted separately, because it has to walk the strip.
void ShootingViewerArea::refreshFooter() {
  const auto& model = b_->model();
  const auto label = displayedResolutionLabel();
  resolution_->setVisible(label.has_value());
  if (label) {
    resolution_->setFullText(QString::fromStdString(*label));
    resolution_->setAccessibleName(resolution_->fullText());
  }
  const ShootingZoomKind::Case shown = shownZoom().kind;
  fitButton_->setChecked(shown == ShootingZoomKind::Case::fit);
  hundredButton_->setChecked(shown == ShootingZoomKind::Case::hundred);
  followLatest_->setVisible(!model.isCompletedReview());
  followLatest_->setChecked(model.selection().followLatest.value());
  followLatest_->setEnabled(viewerMode_ != ShootingViewerMode::compare);
  schedulePositionRefresh();
  presentation_->setText(qtext(b_->model().presentationMirror().isWindowOpen.value()
                                   ? "shooting.presentation.show"
                                   : "shooting.presentation.open"));
}

void ShootingViewerArea::schedulePositionRefresh() {
  // The first refresh shows the position at once; later ones come in bursts (a mark publishes the
  // items, the selection and the viewer's state one after the other, each refreshing the footer), and
  // filtering the 10,000 photos of a strip for each of them cost a frame. The queued call runs before
  // the window's next paint, which the same changes asked for.
  if (!positionShown_) {
    refreshPosition();
    return;
  }
  if (positionQueued_) return;
  positionQueued_ = true;
  // The area is the context object of the queued call, so Qt discards the call if the area is
  // destroyed first. The flag is tested again inside, because a position refresh that ran in the
  // meantime has already lowered it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (positionQueued_) refreshPosition();
      },
      Qt::QueuedConnection);
}

// Counts within the filtered and sorted strip, not the full list of items. The arrows stay enabled
// at both ends and are disabled just when no photo is visible.
void ShootingViewerArea::refreshPosition() {
  positionQueued_ = false;
  positionShown_ = true;
  const auto& model = b_->model();
  // Pointers, not copies: the footer is refreshed on every arrow key in strips of many thousands.
  const auto visible = model.filters().visibleFilmstripOrder().items;
  std::optional<std::size_t> index;
  const auto& selected = model.selection().selectedPhotoID.value();
  for (std::size_t i = 0; selected && i < visible.size(); ++i) {
    if (visible[i]->id == *selected) {
      index = i;
      break;
    }
  }
  position_->setText(QString::fromStdString(positionLabel(index, visible.size())));
  previous_->setEnabled(!visible.empty());
  next_->setEnabled(!visible.empty());
}

// The text depends on the current time as well as on the status, so it has to be rebuilt while a
// phase runs even if nothing is published. The label is written just when its text differs.
void ShootingViewerArea::refreshNativeRawStatus() {
  const auto& viewer = b_->viewer();
  const auto& status = viewer.nativeRawStatus.value();
  const auto text = QString::fromStdString(
      status.footerLabel(ShootingNativeRawClock::now(), viewer.nativeRawMetrics.value()));
  if (nativeRawStatus_->fullText() != text) nativeRawStatus_->setFullText(text);
  const bool ticking = status.phaseStartedAt.has_value() &&
                       std::holds_alternative<ShootingNativeRawDebugPhase::Running>(status.phase);
  // Starting a QTimer that is already active begins its interval again. With status changes
  // arriving faster than every 100 ms, an unconditional start would keep the tick from ever
  // firing.
  if (ticking && !nativeRawTick_->isActive()) nativeRawTick_->start();
  if (!ticking && nativeRawTick_->isActive()) nativeRawTick_->stop();
}

// The one way between the two modes. Entering compare is left to enterCompareMode(), while the
// rest of this method undoes compare: new photos may move the selection again, the retained photos
// are released and the panes are emptied before the single page is refreshed.
void ShootingViewerArea::setViewerMode(ShootingViewerMode mode) {
  if (mode == viewerMode_) {
    refresh();
    return;
  }
  if (mode == ShootingViewerMode::compare) {
    enterCompareMode();
    return;
  }
  auto& model = b_->model();
  model.setBlocksFollowLatestNavigation(false);
  b_->viewer().compare().setCompareRetainPhotoIDs({});
  panes_.clearAll();
  viewerMode_ = ShootingViewerMode::single;
  refresh();
}

// In single mode a step moves the selection itself. In compare mode it changes just the focused
// side, counting from that side's photo or, if the side is empty, from the selected one. With no
// visible photo nothing happens.
void ShootingViewerArea::navigateViewer(int step) {
  auto& model = b_->model();
  const auto ids = model.filters().visiblePhotoIDs();
  if (ids.empty()) return;
  if (viewerMode_ == ShootingViewerMode::single) {
    b_->topics().selection()->selectRelative(step);
    return;
  }
  std::optional<std::string> anchor = comparePhotoID(compare_.focus);
  if (!anchor) anchor = model.selection().selectedPhotoID.value();
  if (const auto target = ShootingCompareDisplay::relativePhotoID(anchor, step, ids)) {
    assignCompareSide(compare_.focus, *target);
  }
}

// True just when compare mode was on and has been left, which lets a caller pass the same key or
// command on when there was nothing to leave.
bool ShootingViewerArea::leaveCompare() {
  if (viewerMode_ != ShootingViewerMode::compare) return false;
  setViewerMode(ShootingViewerMode::single);
  return true;
}

ShootingComparePane* ShootingViewerArea::comparePane(ShootingCompareSide side) const {
  return side == ShootingCompareSide::left ? leftPane_ : rightPane_;
}

// The parent, when there is one, owns the new area and deletes it, as usual for Qt widgets. The
// context has to outlive it, because the area keeps a reference and uses it in its destructor.
ShootingViewerPart* makeShootingViewerPart(ShootingLiveViewContext& context, QWidget* parent) {
  return new ShootingViewerArea(context, parent);
}

}  // namespace kelmora
