/*
 * Builds the main window once and keeps it in step with MacMainWindowModel and the receiver. Their
 * change signals do not touch widgets: they queue refreshNow(), which reads the current values and
 * brings the sidebar, banner, notices, section, workspace layer and sheets into line in a fixed
 * order. User input goes the other way, into the model or receiver, and comes back as a later
 * refresh. The parts remember what they last showed, so widgets are mostly remade only on a
 * difference. The workspace layer and the cards lie over the pages outside the root layout, so
 * layoutOverlays() has to place them whenever sizes or visibility change.
 */
#include "Mac/Shell/Views/MacMainWindow.hpp"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <mutex>
#include <utility>

#include "Mac/Conversion/ImageConvertProfilesStore.hpp"
#include "Mac/Conversion/ImageConvertSessionStore.hpp"
#include "Mac/Conversion/ShootingConvertExportRender.hpp"
#include "Mac/Conversion/Views/ImageConvertWorkspaceView.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/CentreWhenFramed.hpp"
#include "Mac/Foundation/Views/ElidedLabel.hpp"
#include "Mac/LivePanel/Views/LiveShootingMacPanel.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveSide.hpp"
#include "Mac/LiveShooting/ShootingFileImportPresenter.hpp"
#include "Mac/Overview/Views/ShootingsOverview.hpp"
#include "Mac/Presets/Views/ShootingCreateSheet.hpp"
#include "Mac/Presets/Views/ShootingPresetsMacView.hpp"
#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"
#include "Mac/Receive/Views/PairingSheet.hpp"
#include "Mac/Receive/Views/ReceiveFromIPhoneWorkspace.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/SendToPhone/Views/MacToIPhoneSendSection.hpp"
#include "Mac/Settings/Views/MacDisplayNameSetupSheet.hpp"
#include "Mac/Shell/Views/KelmoraMacStatusPill.hpp"
#include "Mac/Shell/Views/MacMainSidebar.hpp"
#include "Mac/Shell/Views/MainWindowDirector.hpp"
#include "Mac/Shell/Views/SceneRegistry.hpp"
#include "Mac/Shell/Views/ShellWidgets.hpp"
#include "Mac/Shell/Views/ShootingImportCard.hpp"
#include "Mac/Shell/Views/ShootingTransferCard.hpp"
#include "Mac/Shell/Views/WindowFrameAutosave.hpp"
#include "Mac/Shell/Views/WriteNoticeStrip.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Platform/Updater/Updater.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {

namespace {

constexpr int kSidebarMinWidth = 190;
constexpr int kSidebarIdealWidth = 220;
constexpr int kSidebarMaxWidth = 280;
// Both the width of the sidebar laid over the workspace and the distance it travels: it slides
// between x = -240, just out of view, and x = 0.
constexpr int kSlideInWidth = 240;
constexpr int kSlideInMilliseconds = 180;
constexpr std::string_view kFrameName = "Kelmora.MainWindow";
// How often the window follows the receiver at most while files arrive.
constexpr qint64 kTransferRefreshMilliseconds = 100;

QString text(std::string_view key) {
  return toQString(L::text(key));
}

QString placeholderName(MacMainMode mode) {
  switch (mode) {
    case MacMainMode::receive:
      return text("mac.mode.receive");
    case MacMainMode::send:
      return text("mac.send_to_iphone.section");
    case MacMainMode::shooting:
      return text("mac.shell.placeholder.overview");
    case MacMainMode::imageConvert:
      return text("mac.mode.image_convert");
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers that check
  // enum switches can point out a newly added mode here.
  return {};
}

// The receive section over the real receiver, bound to the window's selection, settings request and
// pairing operations.
class MainWindowReceiveSection final : public ReceiveSectionHost {
 public:
  // Keeps a reference, so the model has to be made first and stay alive while the receive views
  // use this object. The window shares one instance between the receive section and the
  // destination sheet, which therefore show the same selected device.
  explicit MainWindowReceiveSection(MacMainWindowModel& model) : model_(model) {}

  std::vector<DashboardDeviceItem> items() override { return model_.dashboardItems(); }
  std::optional<std::string> selectedDeviceID() override { return *model_.selectedReceiveDeviceID; }
  void select(const std::string& deviceID) override { model_.selectedReceiveDeviceID.set(deviceID); }
  void openSettings(const std::string& deviceID) override { model_.requestSettings(deviceID); }
  void openFolderLibrary() override { model_.requestFolderLibrary(); }
  void connectIPhone() override { model_.presentPairingHelpOrCode(); }
  void showPairingCode() override { model_.presentPairingCode(); }
  Date now() override { return Date::now(); }
  // One rule for the header and the sidebar: listening but not findable is "Not discoverable" in both.
  std::optional<ReceiveState> receiveState() override {
    using State = MacMainSidebarRules::ReceiveStatusLine::State;
    using Tone = ReceiveState::Tone;
    const auto line = model_.receiveStatusLine();
    // Any state other than receiving or undiscoverable falls to the stopped tone, so a state added
    // to the status line later would also read as stopped until it is named here. The optional in
    // the return type is always filled by this host.
    return ReceiveState{line.title, line.state == State::receiving        ? Tone::receiving
                                    : line.state == State::undiscoverable ? Tone::undiscoverable
                                                                          : Tone::stopped};
  }

 private:
  MacMainWindowModel& model_;
};

}  // namespace

// The order matters. The model comes first because the receive section, the menus, the toolbar and
// the body are made around it. The subscriptions follow once the widgets exist, and a direct
// refreshNow() then fills the window without waiting for the event loop.
MacMainWindow::MacMainWindow(ShellReceiver& receiver, std::shared_ptr<ShellIPhoneDiscovery> discovery,
                             std::shared_ptr<ShellIPhoneSend> send,
                             MacMainWindowModel::Environment environment, std::shared_ptr<Updater> updater,
                             std::shared_ptr<const ShootingLiveViewParts> workspaceParts, QWidget* parent)
    : QMainWindow(parent),
      undoManager_(std::make_shared<UndoManager>()),
      updater_(std::move(updater)),
      workspaceParts_(std::move(workspaceParts)) {
  setObjectName("main");
  setWindowTitle(toQString(AppBrand::name));
  setMinimumSize(850, 560);
  resize(1180, 760);
  // Read before `environment` is moved into the model further down. The window keeps its own share
  // in defaults_, as this local pointer is itself moved into the frame autosave; the overview, the
  // converter and the workspace host are given defaults_ later.
  std::shared_ptr<Defaults> frameDefaults =
      environment.defaults ? environment.defaults : Defaults::standard();
  defaults_ = frameDefaults;
  new WindowFrameAutosave(*this, std::move(frameDefaults), std::string(kFrameName));
  // Both raw pointers are taken before the shared pointers are moved into the model. If either
  // ends up null, refreshSection() shows a placeholder in place of the send section.
  sendDiscovery_ = discovery ? discovery->service() : nullptr;
  sendModel_ = send ? send->sendModel() : nullptr;
  model_ = std::make_unique<MacMainWindowModel>(receiver, std::move(discovery), std::move(send),
                                                std::move(environment));
  receiveSection_ = std::make_unique<MainWindowReceiveSection>(*model_);
  buildMenus();
  buildToolbar();
  buildBody();
  // The model's changes go straight to scheduleRefresh(), while the receiver's pass through the
  // slower path that thins them out during a transfer. Since a refresh runs on a later turn of the
  // event loop, it reads the values after the code that changed them has finished.
  subscriptions_.push_back(model_->objectWillChange().subscribe([this] { scheduleRefresh(); }));
  subscriptions_.push_back(receiver.changes().subscribe([this] { scheduleReceiverRefresh(); }));
  subscriptions_.push_back(
      receiver.imageCaptureShooting().changes().subscribe([this] { scheduleRefresh(); }));
  if (ShootingsOverviewModel* overview = model_->shootingsOverview()) {
    subscriptions_.push_back(overview->changes().subscribe([this] {
      overviewChanged_ = true;
      scheduleRefresh();
    }));
  }
  refreshNow();
}

// Lets a lookup from another thread outlive the window. The lookup shares ownership of this
// object, while the window sets the pointer when it makes an overview and clears it in its
// destructor.
struct MacMainWindow::OverviewReach {
  std::mutex lock;  // held while a lookup asks the overview model, so the store is never cut mid-question
  const ShootingsOverviewModel* overview = nullptr;

  std::optional<std::filesystem::path> container(const UUID& id) {
    // Held for the whole lookup, not just for reading the pointer: the destructor takes the same
    // lock, so it waits for a running question, and later ones get nullopt.
    std::lock_guard held(lock);
    if (overview == nullptr) return std::nullopt;
    return overview->shootingContainer(id);
  }
};

// Cuts the ways back into the window before its members go: first the lookups from other threads,
// then the change signals, then the sheets.
MacMainWindow::~MacMainWindow() {
  // Null unless an overview was made for a receiver with a live side.
  if (overviewReach_) {
    std::lock_guard lock(overviewReach_->lock);
    overviewReach_->overview = nullptr;
  }
  subscriptions_.clear();
  for (auto& [name, sheet] : sheets_) {
    if (sheet) {
      // A sheet's finished handler erases from sheets_ and reports to the model. Without this, a
      // sheet finishing during teardown could call into a window that is half gone.
      sheet->disconnect(this);
    }
  }
}

void MacMainWindow::buildToolbar() {
  QToolBar* toolbar = addToolBar(text("mac.menu.toolbar"));
  toolbar->setObjectName("mainToolbar");
  toolbar->setMovable(false);
  sidebarToggle_ = toolbar->addAction(shellIcon("sidebar.leading"), text("mac.workspace.sidebar.toggle"));
  sidebarToggle_->setToolTip(text("mac.workspace.sidebar.help"));
  // Only the model's flag is flipped. The slide itself happens in refreshWorkspace(), which
  // compares the flag with what is shown, so the button, Escape and a click on the dimming all
  // take the same route.
  connect(sidebarToggle_, &QAction::triggered, this,
          [this] { model_->showsWorkspaceSidebar.set(!*model_->showsWorkspaceSidebar); });
  auto* spacer = new QWidget(toolbar);
  // An expanding empty widget takes the free width and so pushes the settings button to the far
  // end of the toolbar.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);
  settings_ = toolbar->addAction(shellIcon("gearshape"), text("tab.settings"));
  settings_->setToolTip(text("tab.settings"));
  connect(settings_, &QAction::triggered, this, [] { SceneRegistry::shared().open(SceneID::settings); });
}

// Makes the widgets that live as long as the window. The notice strip and the splitter are in the
// root layout. The workspace layer and the cards are children of the root but in no layout, so
// that they can overlap the pages.
void MacMainWindow::buildBody() {
  auto* root = new QWidget(this);
  root->setObjectName("mainRoot");
  auto* rootLayout = new QVBoxLayout(root);
  rootLayout->setContentsMargins(0, 0, 0, 0);
  MacMainWindowModel* model = model_.get();
  // Above the pages and the workspace laid over them: a change that did not reach the disk is told
  // wherever the user is working.
  writeNotices_ = new WriteNoticeStrip(*model, root);
  // The strip's showing, hiding, moving and resizing change where the workspace layer may begin;
  // eventFilter() answers these events with layoutOverlays().
  writeNotices_->installEventFilter(this);
  rootLayout->addWidget(writeNotices_);
  splitter_ = new QSplitter(Qt::Horizontal, root);
  // Keeps a drag of the handle from folding a column away, so the sidebar stays between its
  // minimum of 190 and its maximum of 280.
  splitter_->setChildrenCollapsible(false);
  rootLayout->addWidget(splitter_, 1);

  sidebar_ = new MacMainSidebar(
      model->receiver(), [model] { return model->sidebarSelection(); },
      [model](std::optional<MacMainSidebarSelection> value) { model->setSidebarSelection(value); },
      splitter_);
  sidebar_->setMinimumWidth(kSidebarMinWidth);
  sidebar_->setMaximumWidth(kSidebarMaxWidth);
  splitter_->addWidget(sidebar_);

  auto* detail = new QWidget(splitter_);
  detail->setObjectName("detailColumn");
  detailLayout_ = new QVBoxLayout(detail);
  detailLayout_->setContentsMargins(0, 0, 0, 0);
  detailLayout_->setSpacing(0);
  // Holds the scrolled section and, in conversion mode, the converter in one layout. Each refresh
  // shows or hides the scroll area, and whatever is visible takes the room.
  sectionArea_ = new QWidget(detail);
  auto* areaLayout = new QVBoxLayout(sectionArea_);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(sectionArea_);
  scroll_->setObjectName("sectionScroll");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  areaLayout->addWidget(scroll_);
  detailLayout_->addWidget(sectionArea_, 1);
  splitter_->addWidget(detail);
  // Only the detail column has a stretch factor, so it takes the width gained when the window
  // grows and the sidebar keeps its own.
  splitter_->setStretchFactor(1, 1);
  // 220 for the sidebar and 1180 - 220 = 960 for the detail column: together the width the
  // constructor gives the window.
  splitter_->setSizes({kSidebarIdealWidth, 1180 - kSidebarIdealWidth});

  workspaceLayer_ = new QWidget(root);
  workspaceLayer_->setObjectName("workspaceLayer");
  // A plain child widget paints no background of its own, so without this the pages underneath
  // would show through the layer.
  workspaceLayer_->setAutoFillBackground(true);
  workspaceLayer_->hide();
  auto* workspaceLayout = new QVBoxLayout(workspaceLayer_);
  workspaceLayout->setContentsMargins(0, 0, 0, 0);
  workspaceLayout->setSpacing(0);
  dimming_ = new QWidget(workspaceLayer_);
  dimming_->setObjectName("workspaceDimming");
  // The alpha is out of 255, so 31 darkens the workspace by about 12 percent.
  dimming_->setStyleSheet("background: rgba(0, 0, 0, 31);");
  dimming_->installEventFilter(this);
  dimming_->hide();
  // Reads the same selection as the sidebar in the splitter but reports a choice through
  // setWorkspaceSidebarSelection(), so the model can tell a choice made over an open workspace
  // from one made beside the pages.
  workspaceSidebar_ = new MacMainSidebar(
      model->receiver(), [model] { return model->sidebarSelection(); },
      [model](std::optional<MacMainSidebarSelection> value) { model->setWorkspaceSidebarSelection(value); },
      workspaceLayer_);
  workspaceSidebar_->setObjectName("workspaceSidebar");
  workspaceSidebar_->setAutoFillBackground(true);
  workspaceSidebar_->hide();

  // The cards of transfers and imports between shootings decide themselves whether they show anything;
  // the layer takes room (and clicks) only while one of them does. Transfer above import, 12 apart.
  cards_ = new QWidget(root);
  cards_->setObjectName("cardsLayer");
  cards_->hide();
  auto* cardsLayout = new QVBoxLayout(cards_);
  cardsLayout->setContentsMargins(0, 0, 0, 0);
  cardsLayout->setSpacing(12);
  // The layer takes exactly the size its visible cards ask for, so it does not cover clicks around
  // them. layoutOverlays() then only has to centre it.
  cardsLayout->setSizeConstraint(QLayout::SetFixedSize);
  if (ReceiverLiveSide* live = model->receiver().liveSide()) {
    auto* transferCard = new ShootingTransferCard(live->transfer(), cards_);
    auto* importCard = new ShootingImportCard(live->fileImport(), cards_);
    cardsLayout->addWidget(transferCard, 0, Qt::AlignHCenter);
    cardsLayout->addWidget(importCard, 0, Qt::AlignHCenter);
    auto relayout = [this, transferCard, importCard] {
      // isVisibleTo() asks whether a card would show if the layer did. isVisible() would be false
      // for both cards while the layer is hidden, and the layer could then never come back.
      cards_->setVisible(transferCard->isVisibleTo(cards_) || importCard->isVisibleTo(cards_));
      cards_->raise();
      layoutOverlays();
    };
    connect(transferCard, &ShootingTransferCard::layoutChanged, this, relayout);
    connect(importCard, &ShootingImportCard::layoutChanged, this, relayout);
  }

  // The root can change size without the window doing so, for instance when the toolbar is hidden,
  // so its own resize events are watched besides resizeEvent().
  root->installEventFilter(this);
  setCentralWidget(root);
}

// Gathers the changes of one event loop turn into a single refresh: the first call starts the
// timer and the others find the flag set. Deferring also means that a button or panel whose action
// changes the model is not deleted while its own signal is still being delivered.
void MacMainWindow::scheduleRefresh() {
  if (refreshQueued_) {
    return;
  }
  refreshQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // refreshNow() clears the flag, so a timer whose refresh was already done by another caller,
    // such as showEvent(), does nothing.
    if (refreshQueued_) refreshNow();
  });
}

// Outside a transfer this is the same as scheduleRefresh(). During one, refreshes asked for here
// start at least about 100 ms apart, counted from the last refresh of any origin.
void MacMainWindow::scheduleReceiverRefresh() {
  MacReceiverService* service = model_->receiver().receiverService();
  const bool transferring = service != nullptr && !service->inboundProgressByDevice->empty();
  // Between two files of a transfer no progress is shown for a moment: that moment is part of the
  // transfer too, so the refresh that showed a transfer keeps the next one waiting its turn. The last
  // change of a transfer is shown at most one interval late.
  const bool duringTransfer = transferring || refreshedDuringTransfer_;
  // An invalid timer means nothing has been refreshed yet, so there is no interval to wait out.
  if (!duringTransfer || !sinceRefresh_.isValid() ||
      sinceRefresh_.elapsed() >= kTransferRefreshMilliseconds) {
    scheduleRefresh();
    return;
  }
  // Shown a moment later, with whatever else changed meanwhile: a progress bar needs no more.
  if (refreshQueued_ || transferRefreshQueued_) return;
  transferRefreshQueued_ = true;
  // Waits only for the rest of the interval: with the last refresh 30 ms ago the timer runs for 70
  // ms. A refresh from elsewhere in the meantime clears the flag and turns this timer into a
  // no-op.
  QTimer::singleShot(static_cast<int>(kTransferRefreshMilliseconds - sinceRefresh_.elapsed()), this, [this] {
    if (transferRefreshQueued_) refreshNow();
  });
}

// Brings the whole window up to date at once. The banner is settled before the notices because
// their row depends on it, and layoutOverlays() comes last because it needs the final sizes and
// visibility.
void MacMainWindow::refreshNow() {
  // Cleared before any work, so timers already running find nothing to do, while a change made
  // during this refresh can queue the next one.
  refreshQueued_ = false;
  transferRefreshQueued_ = false;
  sinceRefresh_.start();
  MacReceiverService* service = model_->receiver().receiverService();
  // Remembered for scheduleReceiverRefresh(), which treats the first change after a transfer as
  // still part of it. The refresh that then finds no progress clears this and ends the slower
  // pace.
  refreshedDuringTransfer_ = service != nullptr && !service->inboundProgressByDevice->empty();
  auto detail = model_->shootingDetail();
  bool live = model_->shootingIsLive();
  sidebar_->refresh(detail, live);
  refreshBanner();
  refreshNotices();
  refreshSection();
  refreshWorkspace();
  // A hidden workspace sidebar is left stale to save the work; refreshWorkspace() refreshes it
  // just before it slides in.
  if (workspaceSidebarShown_) {
    workspaceSidebar_->refresh(detail, live);
  }
  refreshSheets();
  layoutOverlays();
}

void MacMainWindow::refreshBanner() {
  // Made again only when it shows something else: the receiver changes at every step of a transfer.
  auto state = model_->shootingStatusBanner();
  if (shownBanner_ == state) return;
  shownBanner_ = state;
  // Deleting a child widget also takes it out of its layout, so the notices below move up to the
  // first row by themselves.
  delete banner_;
  banner_ = nullptr;
  if (!state) {
    return;
  }
  banner_ = new QWidget(detailLayout_->parentWidget());
  banner_->setObjectName("shootingStatusBanner");
  banner_->setAutoFillBackground(true);
  QPalette palette = banner_->palette();
  QColor accent = palette.color(QPalette::Highlight);
  // The highlight colour at 8 percent opacity serves as a tint, so the banner follows the user's
  // accent colour.
  accent.setAlphaF(0.08);
  palette.setColor(QPalette::Window, accent);
  banner_->setPalette(palette);
  auto* layout = new QHBoxLayout(banner_);
  layout->setContentsMargins(20, 8, 20, 8);
  layout->setSpacing(8);
  bool ending = state->form == ShootingStatusBanner::Form::ending;
  auto* dot = new ShellDot(8, ending ? QColor(0xff, 0x95, 0x00) : QColor(0x28, 0xcd, 0x41), banner_);
  dot->setObjectName(ending ? "endingDot" : "activeDot");
  layout->addWidget(dot);
  QLabel* title = makePlainLabel(text(ending ? "shooting.mac.ending" : "shooting.mac.active"), banner_);
  title->setObjectName("bannerTitle");
  layout->addWidget(title);
  if (state->name) {
    // A shooting's name is the user's text: plain, and cut at its end where the row is short.
    auto* name = new ElidedLabel(toQString(*state->name), banner_);
    name->setObjectName("bannerName");
    layout->addWidget(name);
  }
  if (state->detail) {
    auto* detailLabel = new ElidedLabel(toQString(*state->detail), banner_);
    detailLabel->setObjectName("bannerDetail");
    detailLabel->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(detailLabel);
  }
  layout->addStretch();
  auto* view = new QPushButton(text("shooting.mac.view"), banner_);
  view->setObjectName("bannerView");
  // The refresh this causes is queued, not run inside the click, which matters because that
  // refresh may delete this very button.
  connect(view, &QPushButton::clicked, this, [this] { model_->viewShootingFromBanner(); });
  layout->addWidget(view);
  // Goes in at row 0 and pushes notices that are already there down to row 1, so they need not be
  // remade when only the banner changes.
  detailLayout_->insertWidget(0, banner_);
  // Shown now rather than on the layout's next turn, so the window is complete after every refresh.
  banner_->show();
}

void MacMainWindow::refreshNotices() {
  auto notices = model_->notices();
  // The shootings' writes are told above every page, by the strip of their own.
  std::erase_if(notices, [](const MainWindowNotice& n) { return MacMainWindowModel::isWriteNotice(n.kind); });
  // The shootings overview reports a failed action in its own alert; the same failure in a row above it
  // would be told twice.
  const bool overviewShown = *model_->mainMode == MacMainMode::shooting &&
                             !model_->showingShootingWorkspace() && model_->shootingsOverview() != nullptr;
  if (overviewShown) {
    std::erase_if(notices,
                  [](const MainWindowNotice& n) { return n.kind == MainWindowNotice::Kind::manage; });
  }
  // Equal lists alone are not enough: the row widget must also exist exactly when there is
  // something to tell. With an empty list and no widget both halves hold and nothing is done.
  if (notices == shownNotices_ && (notices_ != nullptr) == !notices.empty()) {
    return;
  }
  shownNotices_ = notices;
  delete notices_;
  notices_ = nullptr;
  if (notices.empty()) {
    return;
  }
  notices_ = new QWidget(detailLayout_->parentWidget());
  notices_->setObjectName("noticeBanner");
  auto* rows = new QVBoxLayout(notices_);
  rows->setContentsMargins(20, 8, 20, 8);
  rows->setSpacing(6);
  for (const MainWindowNotice& notice : notices) {
    rows->addLayout(WriteNoticeStrip::noticeRow(notice, *model_, notices_));
  }
  // Below the banner if there is one, otherwise first; in both cases above the section area.
  detailLayout_->insertWidget(banner_ != nullptr ? 1 : 0, notices_);
  notices_->show();
}

// Remakes the section only when the mode changes or the workspace opens or closes over the
// shooting section. In between the widgets stay, and with them the scroll position and anything
// typed.
void MacMainWindow::refreshSection() {
  MacMainMode mode = *model_->mainMode;
  bool workspace = model_->showingShootingWorkspace();
  // While the workspace covers the shooting section, a spacer one pixel high stands in for the
  // overview. The overview is therefore deleted when the workspace opens and made anew when it
  // closes.
  bool placeholderOnly = mode == MacMainMode::shooting && workspace;
  // The overview follows its model's changes itself; a change rebuilds no section.
  overviewChanged_ = false;
  if (shownSection_ != mode || shownWorkspacePlaceholder_ != placeholderOnly) {
    shownSection_ = mode;
    shownWorkspacePlaceholder_ = placeholderOnly;
    auto* content = new QWidget;
    content->setObjectName("sectionContent");
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(28);
    bool shooting = mode == MacMainMode::shooting;
    layout->setContentsMargins(shooting ? 28 : 24, shooting ? 20 : 12, shooting ? 28 : 24, 28);
    content->setMaximumWidth(shooting ? 1160 : 1000);
    if (placeholderOnly) {
      auto* spacer = new QWidget(content);
      spacer->setFixedHeight(1);
      layout->addWidget(spacer);
    } else if (mode == MacMainMode::receive && model_->receiver().receiverService() != nullptr) {
      layout->addWidget(
          new ReceiveFromIPhoneWorkspace(*model_->receiver().receiverService(), *receiveSection_, content));
    } else if (shooting && model_->shootingsOverview() != nullptr) {
      layout->addWidget(makeShootingsOverview(content), 1);
    } else if (mode == MacMainMode::send && sendModel_ != nullptr && sendDiscovery_ != nullptr) {
      layout->addWidget(new MacToIPhoneSendSection(*sendModel_, *sendDiscovery_, content), 1);
    } else if (mode != MacMainMode::imageConvert) {
      // The fallback for a section whose service or model is absent. Image conversion is left out
      // because refreshImageConvertLayer() supplies its view, so the scrolled content stays empty
      // for it.
      layout->addWidget(makeShellPlaceholder(placeholderName(mode), content));
      if (shooting) addShellShootingActions(layout, content);
    }
    layout->addStretch();
    auto* holder = new QWidget;
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // With a stretch on both sides the shooting page is centred once the window is wider than its
    // 1160 limit. The other pages have a stretch only after them and stay at the leading edge.
    if (shooting) holderLayout->addStretch();
    holderLayout->addWidget(content, 1);
    holderLayout->addStretch();
    if (mode == MacMainMode::receive) {
      // The receive page grows and shrinks while files come in: only what moves is painted again.
      holder->setAttribute(Qt::WA_StaticContents);
      content->setAttribute(Qt::WA_StaticContents);
    }
    // The scroll area takes ownership of the holder and deletes the previous one together with the
    // old content, so sectionContent_ must be replaced right after.
    scroll_->setWidget(holder);
    sectionContent_ = content;
  }
  // The receive view is found by its object name, and the cast gives null for the other sections.
  // Unlike the section around it, it is brought up to date on every refresh, which is how the
  // progress of a transfer gets to the page.
  if (auto* receive = dynamic_cast<ReceiveFromIPhoneWorkspace*>(
          sectionContent_ != nullptr ? sectionContent_->findChild<QWidget*>("receiveWorkspace") : nullptr)) {
    receive->rebuild();
  }
  bool hidden = model_->sectionScrollHidden();
  scroll_->setVisible(!hidden);
  scroll_->setEnabled(!hidden);
  refreshImageConvertLayer();
}

QWidget* MacMainWindow::makeShootingsOverview(QWidget* parent) {
  // The shootings overview over the window's overview model; a new one each time the section comes
  // into the window, so its search, filter and thumbnails start afresh.
  ShootingsOverviewModel* overview = model_->shootingsOverview();
  ReceiverLiveSide* live = model_->receiver().liveSide();
  ShootingsOverview::Environment environment;
  // A function, not a snapshot: each call reads the overview model and the catalog as they are
  // then. Without a live side the fields for the active library keep their defaults.
  environment.inputs = [overview, live] {
    const ShootingsOverviewInputs values = overview->inputs();
    ShootingsOverview::Inputs inputs;
    inputs.liveSessions = values.liveSessions;
    inputs.activeLiveSessionID = values.activeLiveSessionID;
    inputs.openedSessionID = values.openedSessionID;
    inputs.openedCrops = values.openedCrops;
    inputs.manageNotice = values.manageNotice;
    inputs.libraries = values.libraries;
    inputs.transfer = values.transfer;
    if (live != nullptr) {
      inputs.activeLibraryName = live->catalog().activeName();
      inputs.activeLibraryURL = live->catalog().activeURL();
      inputs.activeLibraryKind = live->catalog().activeKind();
    }
    return inputs;
  };
  // The receiver's changes carry the manage notice, which the overview model does not forward.
  environment.changes = {&overview->changes(), &model_->receiver().changes()};
  environment.actions = overview;
  if (live != nullptr) {
    // Thumbnails, containers and the library check are set only for a receiver with a live side;
    // otherwise these parts of the environment stay as they were default-made.
    environment.thumbnails = overview->thumbnailSources();
    // One reach serves all overviews this window makes, so lookups still held by an earlier
    // overview are cut off by the same destructor.
    if (!overviewReach_) overviewReach_ = std::make_shared<OverviewReach>();
    {
      std::lock_guard lock(overviewReach_->lock);
      overviewReach_->overview = overview;
    }
    // Asked again on the size cache's queue when a size is measured, which may be after this window and
    // its store are gone: then no container is known.
    environment.containerOf = [reach = overviewReach_](const UUID& id) { return reach->container(id); };
    environment.isBacked = [overview](const UUID& id) { return overview->isBackedByActiveLibrary(id); };
  }
  environment.defaults = defaults_;
  return new ShootingsOverview(std::move(environment), parent);
}

void MacMainWindow::addShellShootingActions(QVBoxLayout* layout, QWidget* content) {
  // A receiver without a live side has no overview: the window's own new-shooting and presets.
  auto* actions = new QHBoxLayout;
  auto* newShooting = new QPushButton(text("mac.shell.newShooting"), content);
  newShooting->setObjectName("newShooting");
  connect(newShooting, &QPushButton::clicked, this, [this] { model_->newShooting(); });
  auto* presets = new QPushButton(text("mac.shell.presets"), content);
  presets->setObjectName("presets");
  connect(presets, &QPushButton::clicked, this, [this] { model_->showPresets(); });
  actions->addStretch();
  actions->addWidget(newShooting);
  actions->addWidget(presets);
  actions->addStretch();
  layout->addLayout(actions);
}

// The converter exists only while the model asks for it and is deleted, not hidden, when the user
// leaves. The session and profile stores it works on are shared objects that do not go with it.
void MacMainWindow::refreshImageConvertLayer() {
  if (model_->showsImageConvertWorkspace()) {
    if (!imageConvertLayer_) {
      imageConvertLayer_ = new ImageConvertWorkspaceView(
          ImageConvertSessionStore::shared(), ImageConvertProfilesStore::shared(), defaults_, sectionArea_);
      imageConvertLayer_->setObjectName("imageConvertWorkspace");
      sectionArea_->layout()->addWidget(imageConvertLayer_);
      imageConvertLayer_->show();
    }
  } else if (imageConvertLayer_) {
    delete imageConvertLayer_;
    imageConvertLayer_ = nullptr;
  }
}

// Lays the shooting workspace over the pages, or takes it away. The toolbar toggle and the sidebar
// in the splitter swap places: the toggle shows only with the workspace, the fixed sidebar only
// without it.
void MacMainWindow::refreshWorkspace() {
  bool showing = model_->showingShootingWorkspace();
  sidebarToggle_->setVisible(showing);
  sidebar_->setVisible(!showing);
  if (!showing) {
    workspaceLayer_->hide();
    // The workspace view goes with the section; the next opening starts it afresh.
    delete workspaceContent_;
    // The host, placeholder, panel and divider are children of this widget and were deleted with
    // it. Each pointer has to be cleared, or the next opening would take a deleted widget for one
    // that is still there.
    workspaceContent_ = nullptr;
    workspaceHost_ = nullptr;
    workspacePlaceholder_ = nullptr;
    livePanel_ = nullptr;
    livePanelDivider_ = nullptr;
    workspaceSidebar_->hide();
    dimming_->hide();
    // Only what is shown is reset, not the model's flag. If that flag is still set at the next
    // opening, the sidebar counts as changed and slides in again.
    workspaceSidebarShown_ = false;
    return;
  }
  if (workspaceContent_ == nullptr) {
    workspaceContent_ = new QWidget(workspaceLayer_);
    workspaceContent_->setObjectName("shootingWorkspace");
    auto* layout = new QVBoxLayout(workspaceContent_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    static_cast<QVBoxLayout*>(workspaceLayer_->layout())->addWidget(workspaceContent_);
  }
  refreshWorkspaceHost();
  workspaceContent_->show();
  workspaceLayer_->show();
  // Raised in a fixed order on every refresh: the workspace over the splitter, then the cards over
  // the workspace.
  workspaceLayer_->raise();
  // The cards of running imports and transfers stay above the workspace they report to.
  cards_->raise();

  bool wantSidebar = *model_->showsWorkspaceSidebar;
  // Animates only when the flag and the screen disagree, so refreshes that arrive during a slide
  // do not start it again.
  if (wantSidebar != workspaceSidebarShown_) {
    workspaceSidebarShown_ = wantSidebar;
    auto* animation = new QPropertyAnimation(workspaceSidebar_, "pos", workspaceSidebar_);
    animation->setDuration(kSlideInMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    if (wantSidebar) {
      // Hidden sidebars are skipped by refreshNow(), so the rows are brought up to date here
      // before they can be seen.
      workspaceSidebar_->refresh(model_->shootingDetail(), model_->shootingIsLive());
      dimming_->show();
      dimming_->raise();
      workspaceSidebar_->show();
      workspaceSidebar_->raise();
      animation->setStartValue(QPoint(-kSlideInWidth, 0));
      animation->setEndValue(QPoint(0, 0));
    } else {
      dimming_->hide();
      // Starts from where the sidebar is now. Closed halfway through sliding in, say at x = -100,
      // it goes back from there instead of jumping to 0 first.
      animation->setStartValue(workspaceSidebar_->pos());
      animation->setEndValue(QPoint(-kSlideInWidth, 0));
      connect(animation, &QPropertyAnimation::finished, workspaceSidebar_, [this] {
        // The user may have opened the sidebar again before the slide out ended; it must then stay
        // visible.
        if (!workspaceSidebarShown_) workspaceSidebar_->hide();
      });
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  } else if (wantSidebar) {
    // The order keeps the dimming above the workspace and the sidebar above the dimming.
    dimming_->raise();
    workspaceSidebar_->raise();
  }
}

// Fills the workspace: the live panel on top while a live session is open, and below it either the
// host or a placeholder. Called on every refresh while the workspace shows, it reuses what already
// exists.
void MacMainWindow::refreshWorkspaceHost() {
  auto* layout = static_cast<QVBoxLayout*>(workspaceContent_->layout());
  ShellReceiver& receiver = model_->receiver();
  const bool wantsPanel = receiver.openedLiveSessionID().has_value();
  if (wantsPanel && livePanel_ == nullptr) {
    if (ReceiverLiveSide* live = receiver.liveSide()) {
      // One panel while a shooting is open: it follows the live side itself between refreshes.
      LiveShootingMacPanel::Environment panelEnvironment;
      panelEnvironment.live = live;
      panelEnvironment.workspace = receiver.workspaceAssembly();
      panelEnvironment.liveColor = shellLiveColor;
      panelEnvironment.makeLiveBadge = [](const QString& badgeText, QWidget* parent) -> QWidget* {
        return new KelmoraMacStatusPill(badgeText, KelmoraMacTheme::live(), true, parent);
      };
      auto* panel = new LiveShootingMacPanel(std::move(panelEnvironment), workspaceContent_);
      // Closing is asked of the receiver. The panel itself is deleted by a later refresh that
      // finds no opened session, not from inside its own callback.
      panel->onClose = [this] { model_->receiver().closeOpenedShooting(); };
      // The import presenter runs the pick and its card shows the progress; the coordinator
      // republishes the status as photos arrive.
      panel->onImportPaths = [live](LiveShootingImportRequest request) {
        if (const auto& import = live->fileImport())
          import->start(request.sessionID, std::move(request.paths), request.groupID, {});
      };
      livePanel_ = panel;
    } else {
      livePanel_ = makeShellPlaceholder(text("mac.shell.placeholder.livePanel"), workspaceContent_);
    }
    livePanel_->setObjectName("liveShootingPanel");
    // Inserted at the front because the host may already be in the layout. With stretch 0 the
    // panel keeps its own height, and the host, added with stretch 1, takes the rest.
    layout->insertWidget(0, livePanel_, 0);
    auto* divider = new QFrame(workspaceContent_);
    divider->setFrameShape(QFrame::HLine);
    livePanelDivider_ = divider;
    layout->insertWidget(1, livePanelDivider_);
  } else if (!wantsPanel && livePanel_ != nullptr) {
    delete livePanel_;
    delete livePanelDivider_;
    livePanel_ = nullptr;
    livePanelDivider_ = nullptr;
  }
  // Once the placeholder is made it stays until the workspace is closed and its content deleted.
  if (workspacePlaceholder_ != nullptr) return;
  ShootingWorkspaceAssembly* assembly = receiver.workspaceAssembly();
  if (assembly == nullptr) {
    // A receiver without a workspace model: the section says the workspace is not there.
    workspacePlaceholder_ = makeShellPlaceholder(text("mac.shell.placeholder.workspace"), workspaceContent_);
    workspacePlaceholder_->setObjectName("shootingWorkspaceHost");
    layout->addWidget(workspacePlaceholder_, 1);
    return;
  }
  ShootingWorkspaceHost::Sources sources;
  sources.workspace = assembly;
  sources.receiver = receiver.receiverService();
  sources.live = receiver.liveSide();
  sources.sessionIndex = &ShootingSessionIndex::shared();
  sources.onChooseDestination = [this] { model_->showShootingDestination.set(true); };
  ShootingLiveViewInputs inputs = ShootingWorkspaceHost::makeInputs(sources);
  // An existing host only gets new inputs. Making a new one on each refresh would throw away the
  // state of its view.
  if (workspaceHost_ != nullptr) {
    workspaceHost_->update(std::move(inputs));
    return;
  }
  workspaceHost_ =
      new ShootingWorkspaceHost(std::move(inputs), defaults_, workspaceContent_, workspaceParts_);
  workspaceHost_->setUndoManager(undoManager_);
  // The converter lists the handed-over photos with the filmstrip's own small images; it holds the
  // workspace weakly, as the workspace may close while the conversion section is shown.
  workspaceHost_->view()->onConvertHandoff =
      [model = std::weak_ptr(assembly->model()), thumbs = std::weak_ptr(assembly->thumbnails())](
          const std::vector<std::string>& ids, const std::string& title,
          const std::optional<UUID>& sessionID) {
        auto photos = std::make_shared<ShootingConvertExportRender>(model, [thumbs](const std::string& id) {
          auto thumbnails = thumbs.lock();
          // An empty bitmap stands for both cases without a picture: the workspace has closed, or
          // this photo is not in the cache.
          auto image = thumbnails ? thumbnails->bitmapCache().get(id) : std::nullopt;
          return image ? image->bitmap : ImageBitmapRef{};
        });
        ImageConvertSessionStore::shared().handoffFromShooting(ids, photos, title, sessionID);
      };
  layout->addWidget(workspaceHost_, 1);
}

QDialog* MacMainWindow::visibleSheet(const QString& name) const {
  auto it = sheets_.find(name);
  if (it == sheets_.end() || !it->second || !it->second->isVisible()) {
    return nullptr;
  }
  return it->second;
}

// Makes a sheet match its flag. Set without a sheet opens one, set with a sheet leaves it alone,
// and cleared with a sheet closes it. `closed` runs only when the sheet finishes by itself, for
// example because the user dismissed it.
void MacMainWindow::syncSheet(const QString& name, bool shown, const std::function<QDialog*()>& make,
                              const std::function<void()>& closed) {
  QPointer<QDialog>& sheet = sheets_[name];
  // While showEvent() holds sheets back no new one opens, but a sheet whose flag was cleared can
  // still be closed. The deferred refreshSheets() call opens those left out.
  if (shown && !sheet && holdSheets_) return;
  if (shown && !sheet) {
    sheet = make();
    sheet->setObjectName(name);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The name and the callback are captured by value, as the handler runs long after this call
    // has returned. The entry is erased before closed() tells the model, so what follows from that
    // already finds the sheet gone.
    connect(sheet, &QDialog::finished, this, [this, name, closed] {
      sheets_.erase(name);
      closed();
    });
    // Respects a size the sheet has set for itself; the others shrink or grow to fit their
    // content.
    if (!sheet->testAttribute(Qt::WA_Resized)) sheet->adjustSize();
    QRect placed(QPoint(0, 0), sheet->size());
    placed.moveCenter(frameGeometry().center());
    sheet->move(placed.topLeft());
    CentreWhenFramed::install(*sheet);
    // open() returns at once, unlike exec(), so refreshes go on while the sheet is up and can
    // update or close it.
    sheet->open();
    sheet->raise();
  } else if (!shown && sheet) {
    QDialog* open = sheet;
    // The entry is emptied and the handler disconnected before closing. Otherwise closed() would
    // run, and a pairing sheet closed by the model would be reported as dismissed by the user.
    sheet = nullptr;
    open->disconnect(this);
    open->close();
  }
}

namespace {

// A sheet whose real content is not part of this build: it says so, shows the facts the window hands it
// as plain text, and closes with its one button.
QDialog* placeholderSheet(QWidget* parent, const QString& what, const QStringList& facts,
                          QSize minimum = {}) {
  auto* dialog = new QDialog(parent);
  dialog->setWindowTitle(what);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(makeShellPlaceholder(what, dialog));
  for (const QString& fact : facts) {
    QLabel* label = makePlainLabel(fact, dialog);
    label->setObjectName("sheetFact");
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  // Close has the reject role, so its click arrives as rejected(). reject() then emits finished(),
  // which runs the handler that syncSheet() connected.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // A default QSize is invalid, so without the argument the sheet gets no minimum size.
  if (minimum.isValid()) dialog->setMinimumSize(minimum);
  return dialog;
}

}  // namespace

// Ties each sheet to one value of the model. The makers fall back to placeholder sheets where the
// receiver lacks the live side or service that the real sheet needs.
void MacMainWindow::refreshSheets() {
  MacMainWindowModel& m = *model_;
  // Makes the usual `closed` callback: it clears the flag that opened the sheet, and leaves a flag
  // that is already clear alone so that no needless change is announced. It refers to the flag
  // inside the model.
  auto closer = [](Published<bool>& flag) {
    return [&flag] {
      if (*flag) flag.set(false);
    };
  };
  syncSheet(
      "newLiveSheet", *m.showNewLive,
      [&]() -> QDialog* {
        if (ReceiverLiveSide* live = m.receiver().liveSide()) {
          return new ShootingCreateSheet(*live, live->presets(), m.newLiveName, m.newLiveDate, true, this);
        }
        return placeholderSheet(this, text("mac.shell.sheet.newShooting"), {toQString(m.newLiveName)});
      },
      closer(m.showNewLive));
  syncSheet(
      "presetsSheet", *m.showShootingPresets,
      [&]() -> QDialog* {
        if (ReceiverLiveSide* live = m.receiver().liveSide()) {
          return new ShootingPresetsMacView(*live, live->presets(), this);
        }
        return placeholderSheet(this, text("mac.shell.sheet.presets"), {});
      },
      closer(m.showShootingPresets));
  syncSheet(
      "destinationSheet", *m.showShootingDestination, [&] { return makeDestinationSheet(); },
      closer(m.showShootingDestination));
  syncSheet(
      "pairingSheet", *m.showPairingSheet,
      [&] {
        auto* sheet = new PairingSheet(this);
        // Passes on the code the sheet shows at the moment of the click, so the model learns which
        // code the user agreed to even if the receiver holds another one by then.
        connect(sheet->allowButton(), &QPushButton::clicked, sheet,
                [&m, sheet] { m.allowPairing(sheet->shownCode()); });
        return sheet;
      },
      [&m] { m.pairingSheetDismissedByUser(); });
  // Comes after syncSheet(), so a sheet opened in this same pass gets its code, hold and consent
  // state at once. An open sheet gets them again on every refresh.
  if (auto* pairing = dynamic_cast<PairingSheet*>(visibleSheet("pairingSheet"))) {
    pairing->setCode(m.receiver().pairingSAS(), m.receiver().pairingPeerHint());
    pairing->setHold(*m.pairingAllowHeld, *m.pairingRequestReplaced);
    pairing->setConsent(m.receiver().pairingAllowed(), m.receiver().pairingNotice());
  }
  syncSheet(
      "pairingHelpSheet", *m.showPairingHelp, [&] { return new PairingHelpSheet(this); },
      closer(m.showPairingHelp));
  syncSheet(
      "pairingFailedAlert", m.pairingFailure->has_value(),
      [&]() -> QDialog* {
        auto* alert = new QMessageBox(this);
        keepRoomForTitle(*alert);
        alert->setIcon(QMessageBox::Warning);
        alert->setWindowTitle(text("mac.pairing.failed_title"));
        // The words name the phone as it called itself: plain text.
        alert->setTextFormat(Qt::PlainText);
        alert->setText(text("mac.pairing.failed_title"));
        // The failure is read when the alert is made; a further refresh while it is open does not
        // change its words.
        alert->setInformativeText(toQString(m.pairingFailure->value_or("")) + "\n\n" +
                                  text("mac.pairing.failed_detail"));
        alert->setStandardButtons(QMessageBox::Ok);
        return alert;
      },
      [&m] { m.pairingFailureDismissed(); });
  // An optional device ID takes the place of a flag here: its presence opens the sheet, and the
  // model is told through folderAccessSheetClosed() because there is no bool to clear.
  auto folder = m.folderAccessDeviceID();
  syncSheet(
      "folderAccessSheet", folder.has_value(),
      [&]() -> QDialog* {
        if (MacReceiverService* service = m.receiver().receiverService())
          return new FolderAccessSheet(*service, folder.value_or(""), this);
        return placeholderSheet(this, text("mac.shell.sheet.folderAccess"), {toQString(folder.value_or(""))});
      },
      [&m] { m.folderAccessSheetClosed(); });
  syncSheet(
      "nameSetupSheet", *m.showNameSetup,
      [&]() -> QDialog* {
        if (MacReceiverService* service = m.receiver().receiverService())
          return new MacDisplayNameSetupSheet(*service, this);
        return placeholderSheet(this, text("mac.shell.sheet.computerName"), {});
      },
      closer(m.showNameSetup));
}

// Returns a new receive view, separate from the one in the section but over the same
// receiveSection_, so choosing a device in the sheet chooses it in the window too.
QDialog* MacMainWindow::makeDestinationSheet() {
  MacMainWindowModel& m = *model_;
  if (m.receiver().receiverService() == nullptr) {
    return placeholderSheet(this, text("mac.mode.receive"), {}, QSize(760, 560));
  }
  // The receive section as the window shows it, scrolled when the sheet is smaller than it.
  auto* dialog = new QDialog(this);
  dialog->setWindowTitle(text("mac.mode.receive"));
  dialog->setMinimumSize(760, 560);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName("destinationScroll");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* padded = new QVBoxLayout(content);
  padded->setContentsMargins(24, 24, 24, 24);
  padded->addWidget(
      new ReceiveFromIPhoneWorkspace(*m.receiver().receiverService(), *receiveSection_, content));
  scroll->setWidget(content);
  layout->addWidget(scroll);
  return dialog;
}

// Places by hand what no layout manages: the workspace layer, the dimming and sidebar inside it,
// and the cards. It can be called at any time, as it only computes positions from the present
// sizes.
void MacMainWindow::layoutOverlays() {
  QWidget* root = centralWidget();
  // There is no central widget until buildBody() finishes, so a call before that has nothing to
  // place.
  if (root == nullptr) return;
  QRect area = root->rect();
  // The workspace covers the pages, not the write notices above them.
  QRect covered = area;
  // QRect::bottom() is the last row inside the rectangle, hence the + 1: a strip at y = 0 with
  // height 40 has its bottom at 39, and the workspace starts at 40.
  if (writeNotices_->isVisible()) covered.setTop(writeNotices_->geometry().bottom() + 1);
  workspaceLayer_->setGeometry(covered);
  // The dimming is a child of the layer, so it takes the layer's rect(), which starts at 0, 0, and
  // not its geometry within the root.
  dimming_->setGeometry(workspaceLayer_->rect());
  // Keeps the present x, because a refresh or resize during the slide must not move the sidebar
  // out of its animation.
  QPoint at = workspaceSidebar_->pos();
  workspaceSidebar_->setGeometry(at.x(), 0, kSlideInWidth, workspaceLayer_->height());
  cards_->adjustSize();
  // The size hint can be empty when no card shows; at least one pixel each way keeps the geometry
  // valid.
  QSize cards = cards_->sizeHint().expandedTo(QSize(1, 1));
  // Centred, 24 above the lower edge. Cards of 400 by 100 in an area of 1180 by 700 land at x =
  // 390 and y = 576.
  cards_->setGeometry((area.width() - cards.width()) / 2, area.height() - cards.height() - 24, cards.width(),
                      cards.height());
}

// Runs the model's start and a full refresh each time the program shows the window. Spontaneous
// events come from the window system, for instance on restoring a minimised window, and are left
// out.
void MacMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) {
    return;
  }
  // The registrar: once shown, a closed main window can be reopened from anywhere.
  MainWindowDirector::setOpenMain([] { SceneRegistry::shared().open(SceneID::main); });
  // Before the refresh, so that whatever it changes in the model is already shown by it.
  model_->onAppear();
  // The window is still being shown at this point, while a sheet is modal to it and centred on its
  // frame. Opening is therefore put off to the next turn of the event loop.
  holdSheets_ = true;
  refreshNow();
  holdSheets_ = false;
  // Needed explicitly: refreshNow() has just cleared the queued flags, so no pending refresh is
  // sure to come and open the held sheets.
  QTimer::singleShot(0, this, [this] { refreshSheets(); });
}

void MacMainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  layoutOverlays();
}

void MacMainWindow::keyPressEvent(QKeyEvent* event) {
  // Escape is used up only while the workspace sidebar is open; otherwise it goes on to the base
  // class like other keys.
  if (event->key() == Qt::Key_Escape && workspaceSidebarShown_) {
    model_->showsWorkspaceSidebar.set(false);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

bool MacMainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dimming_ && event->type() == QEvent::MouseButtonPress) {
    model_->showsWorkspaceSidebar.set(false);
    // Consumes the press, so the click that closes the sidebar does not also act on what lies
    // behind the dimming.
    return true;
  }
  if (watched == centralWidget() && event->type() == QEvent::Resize) {
    layoutOverlays();
  }
  if (watched == writeNotices_) {
    const QEvent::Type type = event->type();
    // These are the events that can move the strip's lower edge, from which layoutOverlays() takes
    // the top of the workspace. They are only observed here and still reach the strip.
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Resize || type == QEvent::Move)
      layoutOverlays();
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace kelmora
