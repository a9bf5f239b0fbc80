/*
 * Builds the strip of controls above an opened shooting and keeps it in step with the live side. A
 * change in the live status or the library catalog queues a refresh, which copies the published
 * status into `status_`, derives `active_` from it and rewrites the widgets. Clicks go the other
 * way, as calls into the live side, some of them after an alert. One alert is up at a time:
 * `showAlert` ignores a request while `alert_` is set, and each alert that closes queues another
 * refresh, so a notice still published then gets its turn.
 */
#include "Mac/LivePanel/Views/LiveShootingMacPanel.hpp"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Mac/CatalogEditor/Views/ShootingAttributeEditorSheet.hpp"
#include "Mac/Foundation/FileDialogFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Foundation/Views/ShootingLibraryWarningBanner.hpp"
#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LivePanel/Views/LiveShootingCaptureControlSection.hpp"
#include "Mac/LivePanel/Views/ShootingWhiteBalanceMenu.hpp"
#include "Mac/LivePanel/Views/ShootingWhiteBalanceProgressBar.hpp"
#include "Mac/LiveShooting/ReceiverLiveGroupActions.hpp"
#include "Mac/LiveShooting/ReceiverLiveSide.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/LiveShooting/ReceiverShootingActions.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"

namespace kelmora {

namespace {

constexpr int kHeaderMinimumHeight = 28;
// The bar is painted on the panel itself and fits in the 4 pixels the outer layout leaves free at
// the top, so it runs under no child widget.
constexpr int kLiveBarHeight = 2;
const QColor kEndTint(0xD7, 0x26, 0x1E);

QString qText(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// The shooting's name on one line, cut at its end when the row is narrow; the whole name is its tooltip.
class ElidingNameLabel : public QLabel {
 public:
  // Plain text keeps a name such as "<b>A</b>" as typed instead of letting the label read it as
  // markup.
  explicit ElidingNameLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    setFont(headline);
  }
  // The full name lives in `name_`; the label's own `text()` may be the cut form, so callers
  // wanting the name read `name()`. The early return spares the layout work on refreshes that
  // bring the same name.
  void setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    setToolTip(plainToolTip(name));
    setAccessibleName(name);
    // The ideal width depends on the name, so the row is told to ask again. The cut is also redone
    // here, because a label whose width stays the same gets no resize event.
    updateGeometry();
    relayout();
  }
  const QString& name() const { return name_; }
  // Measured from the whole name, not from the shown text: a label once cut to "Sum…" would
  // otherwise ask for that width only and not grow back. The 2 pixels are slack, so a name 120
  // wide asks for 122.
  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(name_) + 2, QLabel::sizeHint().height()};
  }
  // A minimum width of 0 is what lets the row squeeze the name before the buttons.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    relayout();
  }
  // A cut made with another font's widths would leave "…" where the name has room, or overflow.
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
      updateGeometry();
      relayout();
    }
  }

 private:
  // Each cut starts from `name_`, so widening the label brings letters back. The lower bound of 0
  // covers a label narrower than its own margins.
  void relayout() {
    setText(fontMetrics().elidedText(name_, Qt::ElideRight, std::max(0, contentsRect().width())));
  }
  QString name_;
};

// Blocks until the dialog closes. A cancelled dialog gives an empty list and leaves the remembered
// folder as it was.
std::vector<std::filesystem::path> pickWithDialog(QWidget* parent, bool folder) {
  std::vector<std::filesystem::path> paths;
  const QString prompt = qText("shooting.import.action");
  const QString start = QString::fromStdString(FileDialogFolders::startFolder("import").string());
  if (folder) {
    const QString chosen =
        QFileDialog::getExistingDirectory(parent, prompt, start, QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty()) paths.emplace_back(chosen.toStdString());
  } else {
    // No type filter: the import picks the media files out of what is chosen.
    for (const QString& file : QFileDialog::getOpenFileNames(parent, prompt, start))
      paths.emplace_back(file.toStdString());
  }
  // The parent is remembered in both modes: files from /a/b store /a/b, while choosing the folder
  // /a/b itself stores /a, the place where its siblings are.
  if (!paths.empty()) FileDialogFolders::remember("import", paths.front().parent_path());
  return paths;
}

}  // namespace

// The widgets come first, then the subscriptions, then one direct `refresh()`, which touches
// nearly all of them and so must stay last. `environment_.live` is dereferenced here and has to be
// set.
LiveShootingMacPanel::LiveShootingMacPanel(Environment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
  setObjectName("liveShootingPanel");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 4, 12, 4);
  outer->setSpacing(0);
  content_ = new QWidget(this);
  outer->addWidget(content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  auto* header = new QWidget(content_);
  header->setMinimumHeight(kHeaderMinimumHeight);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  back_ = new QPushButton(symbolIcon("chevron.backward"), qText("shooting.history.back"), header);
  back_->setObjectName("liveShootingBack");
  back_->setFlat(true);
  // The callback is looked up at the click, so the owner may set `onClose` after construction.
  connect(back_, &QPushButton::clicked, this, [this] {
    if (onClose) onClose();
  });
  row->addWidget(back_);
  // `refresh()` casts `name_` back to this class without a check; whatever is stored there must
  // remain an `ElidingNameLabel`.
  auto* name = new ElidingNameLabel(header);
  name->setObjectName("liveShootingName");
  name_ = name;
  row->addWidget(name_, 1);
  const QString liveText = QStringLiteral("LIVE");
  // A badge factory, when given, must return a widget: the result is used on the next lines
  // without a null check.
  badge_ = environment_.makeLiveBadge ? environment_.makeLiveBadge(liveText, header)
                                      : new QLabel(liveText, header);
  badge_->setObjectName("liveShootingBadge");
  badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(badge_);
  row->addSpacing(8);
  liveAction_ = new QPushButton(header);
  liveAction_->setObjectName("liveShootingAction");
  // One button serves both directions; `active_` is read at the click, not when the connection is
  // made.
  connect(liveAction_, &QPushButton::clicked, this, [this] {
    if (active_) {
      confirmEnd();
    } else {
      beginResumeCapture();
    }
  });
  // At its ideal size: the row gives way in the name, never in the button's text.
  liveAction_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(liveAction_);
  // A file dialog picks files or a folder, never both at once: the button offers either.
  import_ = new QPushButton(qText("shooting.import.action"), header);
  import_->setObjectName("liveShootingImport");
  auto* importMenu = new QMenu(import_);
  connect(importMenu->addAction(qText("shooting.import.files")), &QAction::triggered, this,
          [this] { importImages(false); });
  connect(importMenu->addAction(qText("shooting.import.folder")), &QAction::triggered, this,
          [this] { importImages(true); });
  import_->setMenu(importMenu);
  row->addWidget(import_);
  column->addWidget(header);

  LiveShootingCaptureControlSection::Actions actions;
  actions.setActiveCaptureAttribute = [this](const UUID& attributeID, const std::optional<UUID>& valueID) {
    environment_.live->groupActions().setActiveCaptureAttribute(attributeID, valueID);
  };
  actions.editAttributes = [this] { showAttributeEditor(); };
  actions.liveColor = environment_.liveColor;
  // Stays null without a workspace, which the capture section accepts. It is created without a
  // parent because the section takes it over.
  QWidget* whiteBalance = nullptr;
  if (ShootingWorkspaceAssembly* workspace = environment_.workspace) {
    whiteBalance = new ShootingWhiteBalanceMenu(workspace->model(), workspace->edits(), true);
  }
  capture_ = new LiveShootingCaptureControlSection(std::move(actions), whiteBalance, content_);
  column->addWidget(capture_);
  if (ShootingWorkspaceAssembly* workspace = environment_.workspace) {
    progress_ = new ShootingWhiteBalanceProgressBar(workspace->edits(), content_);
    column->addWidget(progress_);
  }
  banner_ = new ShootingLibraryWarningBanner(
      KelmoraLibraryVolumeKind::external, true,
      [this] { environment_.live->shootingActions().useLocalShootingLibrary(); }, content_);
  column->addWidget(banner_);

  ReceiverLiveSide& live = *environment_.live;
  // Both sources feed the same queued refresh: the status supplies the name, badge and notices,
  // the catalog the library kind behind the warning banner.
  subscriptions_.push_back(live.status().objectWillChange().subscribe([this] { scheduleRefresh(); }));
  subscriptions_.push_back(live.catalog().objectWillChange().subscribe([this] { scheduleRefresh(); }));
  refresh();
}

LiveShootingMacPanel::~LiveShootingMacPanel() {
  // The window drops the panel when the opened shooting closes; its attribute sheet goes with it.
  if (editor_) editor_->dismissWithoutSaving();
}

// Several changes in one event-loop turn end in one refresh: the first sets the flag, the rest
// return at once. The queued call also reads the state after the code that announced the change
// has returned. With `this` as its context, the call is dropped if the panel is destroyed first.
void LiveShootingMacPanel::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // A direct `refresh()` in the meantime has cleared the flag and done the work, so the
        // queued call then has nothing left to do.
        if (refreshQueued_) refresh();
      },
      Qt::QueuedConnection);
}

// The palette is passed on each call, so the colour follows a change of appearance.
QColor LiveShootingMacPanel::liveColor() const {
  return environment_.liveColor ? environment_.liveColor(palette()) : palette().color(QPalette::Highlight);
}

void LiveShootingMacPanel::refresh() {
  // Cleared before any reading, so that a change announced during this refresh can queue the next
  // one.
  refreshQueued_ = false;
  ReceiverLiveStatus& published = environment_.live->status();
  // A copy, so the handlers work on the same snapshot the widgets show until the next refresh.
  status_ = *published.openedLiveStatus;
  const bool wasActive = active_;
  active_ = status_.has_value() && published.liveFocus().openedIsActive();
  // Without an opened shooting the widgets keep their last texts; hiding `content_` below takes
  // them out of view.
  if (status_) {
    static_cast<ElidingNameLabel*>(name_)->setName(QString::fromStdString(status_->name));
    badge_->setVisible(active_);
    badge_->setToolTip(QString::fromStdString(
        L::format("shooting.live.deviceFraction",
                  {std::int64_t{status_->connectedCount}, std::int64_t{status_->participantCount}})));
    const QString title = qText(active_ ? "shooting.live.end" : "shooting.live.start");
    liveAction_->setText(title);
    liveAction_->setIcon(symbolIcon(active_ ? "stop.fill" : "play.fill"));
    liveAction_->setToolTip(title);
    liveAction_->setAccessibleName(title);
    // Starts from the panel's own palette each time, so the red text disappears again once the
    // shooting is no longer live.
    QPalette tint = palette();
    if (active_) tint.setColor(QPalette::ButtonText, kEndTint);
    liveAction_->setPalette(tint);
    liveAction_->setProperty("tinted", active_);
    capture_->setVisible(active_);
    // The section is fed only while it is visible. On going live it gets the current snapshot in
    // the same pass that shows it.
    if (active_) capture_->setStatus(*status_);
  }
  const KelmoraLibraryVolumeKind kind = environment_.live->catalog().activeKind();
  banner_->setVisible(showsPerformanceWarning(kind));
  banner_->setKind(kind);
  // Shown last, with its texts and rows as they now are, and laid out at once up to the window's
  // column: a layout left for later showed the band at its old height and the live action at the
  // width of its former text ("Go Liv") until the next pass.
  content_->setVisible(status_.has_value());
  layout()->activate();
  if (QWidget* host = parentWidget(); host != nullptr && host->layout() != nullptr)
    host->layout()->activate();
  // The painted bar depends on `active_`, and no child widget covers it, so a flip needs its own
  // repaint.
  if (wasActive != active_) update();
  // The sheet edits the shooting that was opened when it came up; with that one gone it has no content.
  if (editor_ && (!status_ || status_->sessionID != editor_->sessionID())) editor_->dismissWithoutSaving();
  // The storage notice goes first. If both are pending, its alert makes the second call return,
  // and the refresh queued when that alert closes shows the import notice.
  showStorageNotice();
  showImportNotice();
}

void LiveShootingMacPanel::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!active_ || !status_) return;
  QPainter painter(this);
  painter.fillRect(QRect(0, 0, width(), kLiveBarHeight), liveColor());
}

// Runs the checks in order: storage, library volume, then the replace question in `reactivate`.
// The status is copied because refreshes can replace `status_` while an alert is waiting for an
// answer.
void LiveShootingMacPanel::beginResumeCapture() {
  if (!status_) return;
  const LiveShootingMacStatus status = *status_;
  if (!status.storage.writable) {
    std::vector<AlertButton> buttons;
    // Whether the storage can be located is read from the published status rather than from the
    // copy, so the button reflects the state at this moment.
    const auto& current = *environment_.live->status().openedLiveStatus;
    if (current && current->storage.canLocate) {
      buttons.push_back({"shooting.storage.locate", QMessageBox::AcceptRole,
                         [this] { environment_.live->status().locateOpenedShooting(); }});
    }
    buttons.push_back({"common.cancel", QMessageBox::RejectRole, {}});
    showAlert("shooting.storage.resume.title", qText("shooting.storage.resume.unavailable"),
              std::move(buttons));
    return;
  }
  auto step = [this, status] { reactivate(status); };
  if (showsPerformanceWarning(environment_.live->catalog().activeKind())) {
    // Parked until the alert is answered. Starting anyway takes it out and runs it; switching to
    // the local library or cancelling discards it, so neither of them goes live.
    pendingLiveStart_ = step;
    showAlert("shooting.library.live.title", qText("shooting.library.live.message"),
              {{"shooting.library.live.startAnyway", QMessageBox::AcceptRole,
                [this] {
                  // Taken before it runs: it may open the next alert, and it runs once.
                  auto pending = std::exchange(pendingLiveStart_, nullptr);
                  if (pending) pending();
                }},
               {"shooting.library.useLocal", QMessageBox::ActionRole,
                [this] {
                  pendingLiveStart_ = nullptr;
                  environment_.live->shootingActions().useLocalShootingLibrary();
                }},
               {"common.cancel", QMessageBox::RejectRole, [this] { pendingLiveStart_ = nullptr; }}});
    return;
  }
  step();
}

// Asks first only when a different shooting is live. With A live and B opened, the user must
// confirm and the call passes true; with nothing live, or B itself live, it passes false without a
// question.
void LiveShootingMacPanel::reactivate(const LiveShootingMacStatus& status) {
  const auto& live = *environment_.live->status().liveShootingStatus;
  const std::optional<UUID> current = live ? std::optional(live->sessionID) : std::nullopt;
  if (current && *current != status.sessionID) {
    showAlert("shooting.live.replace.title", qText("shooting.live.replace.message"),
              {{"common.cancel", QMessageBox::RejectRole, {}},
               {"shooting.live.replace.reactivate", QMessageBox::AcceptRole,
                [this] { environment_.live->shootingActions().reactivateOpenedShooting(true); }}});
    return;
  }
  environment_.live->shootingActions().reactivateOpenedShooting(false);
}

// Nothing ends until the destructive button is pressed. Having both a destructive and a cancel
// button also makes `showAlert` put the default on cancel.
void LiveShootingMacPanel::confirmEnd() {
  showAlert("shooting.live.end.confirm.title", qText("shooting.live.end.confirm.message"),
            {{"common.cancel", QMessageBox::RejectRole, {}},
             {"shooting.live.end", QMessageBox::DestructiveRole,
              [this] { environment_.live->shootingActions().endLiveShooting(); }}});
}

void LiveShootingMacPanel::importImages(bool folder) {
  if (!status_) return;
  // Copied before the picker opens: the dialog runs its own event loop, in which a refresh can
  // replace or empty `status_`.
  const LiveShootingMacStatus status = *status_;
  std::vector<std::filesystem::path> paths = choosePaths ? choosePaths(folder) : pickWithDialog(this, folder);
  if (paths.empty()) return;
  std::optional<UUID> groupID;
  if (ShootingWorkspaceAssembly* workspace = environment_.workspace) {
    // The import goes to a group only if the workspace is filtered to one and the copied status
    // lists it. Filtering to B in a shooting with A and B gives B; a group the shooting lacks, or
    // another kind of filter, leaves `groupID` empty.
    const LiveGroupBrowseFilter browse = *workspace->model()->liveGroupBrowse;
    if (browse.kind == LiveGroupBrowseFilter::Kind::group) {
      for (const auto& group : status.groups) {
        if (group.id == browse.groupID) groupID = group.id;
      }
    }
  }
  // The shooting open when the picker closed, which need not be the one it opened over.
  const auto& opened = *environment_.live->status().openedLiveSessionID;
  // If the shooting was closed while the picker was up, the pick is dropped.
  if (!opened || !onImportPaths) return;
  onImportPaths({*opened, std::move(paths), groupID});
}

void LiveShootingMacPanel::showAttributeEditor() {
  // One sheet at a time; `editor_` is a `QPointer`, so it reads as null again once the sheet is
  // deleted.
  if (!status_ || editor_) return;
  ReceiverLiveSide* live = environment_.live;
  // The callback captures the live side instead of the panel, so it does not depend on the panel
  // still existing.
  editor_ = openShootingAttributeEditor(window(), live->attributeCatalog(), status_->sessionID,
                                        [live] { live->groupActions().refreshOpenedAttributes(); });
}

void LiveShootingMacPanel::showStorageNotice() {
  const LiveStorageNotice notice = *environment_.live->status().liveStorageNotice;
  if (notice == LiveStorageNotice::none || alert_) return;  // a notice comes after the alert that is up
  // These starting values are the texts for `moveFailed`, whose case therefore only breaks.
  std::string_view title = "shooting.storage.move";
  std::string_view message = "shooting.storage.move.failed";
  switch (notice) {
    case LiveStorageNotice::none:
      return;
    case LiveStorageNotice::keptUnknownFiles:
      message = "shooting.storage.move.keptUnknown";
      break;
    case LiveStorageNotice::moveFailed:
      break;
    case LiveStorageNotice::deleteUnsafe:
      title = "shooting.storage.delete";
      message = "shooting.storage.delete.unsafe";
      break;
    case LiveStorageNotice::deleteUnavailable:
      title = "shooting.storage.unavailable";
      message = "shooting.storage.resume.unavailable";
      break;
  }
  showAlert(title, qText(message), {{"common.ok", QMessageBox::AcceptRole, {}}}, [this] {
    // However the alert closed, the notice is cleared.
    environment_.live->status().liveStorageNotice = LiveStorageNotice::none;
  });
}

void LiveShootingMacPanel::showImportNotice() {
  const auto& notice = *environment_.live->status().shootingImportNotice;
  if (!notice || alert_) return;
  // Already localized by whoever published it: shown as it stands.
  showAlert("shooting.import.action", QString::fromStdString(*notice),
            {{"common.ok", QMessageBox::AcceptRole, {}}},
            [this] { environment_.live->status().shootingImportNotice = std::nullopt; });
}

// Returns as soon as the box is open; the answer arrives later through `finished`. While another
// alert is up the request is dropped along with its buttons and `closed`, so a caller must be able
// to ask again.
void LiveShootingMacPanel::showAlert(std::string_view titleKey, const QString& message,
                                     std::vector<AlertButton> buttons, std::function<void()> closed) {
  if (alert_) return;
  auto* box = new QMessageBox(QMessageBox::NoIcon, qText(titleKey), message, QMessageBox::NoButton, window());
  keepRoomForTitle(*box);
  box->setObjectName("liveShootingPanelAlert");
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  std::vector<std::pair<QAbstractButton*, std::function<void()>>> actions;
  QPushButton* cancel = nullptr;
  bool destructive = false;
  for (AlertButton& button : buttons) {
    const auto role = static_cast<QMessageBox::ButtonRole>(button.role);
    QPushButton* made = box->addButton(qText(button.key), role);
    // Keeps the untranslated key on the button, which identifies it in any language. The length is
    // passed because a `string_view` need not end in a null character.
    made->setProperty("catalogKey",
                      QString::fromUtf8(button.key.data(), static_cast<int>(button.key.size())));
    if (role == QMessageBox::RejectRole) cancel = made;
    destructive = destructive || role == QMessageBox::DestructiveRole;
    actions.emplace_back(made, std::move(button.action));
  }
  // Return never confirms a destructive choice: it takes the way out.
  if (destructive && cancel) {
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
  }
  alert_ = box;
  connect(box, &QMessageBox::finished, this,
          [this, box, actions = std::move(actions), closed = std::move(closed)] {
            QAbstractButton* clicked = box->clickedButton();
            // Cleared before the callbacks, since an action may open the next alert, as starting
            // anyway does when another shooting must be replaced. With `alert_` still set, that
            // second alert would be ignored. `closed` comes before the action, so a notice is
            // already cleared when the action runs.
            alert_ = nullptr;
            if (closed) closed();
            for (const auto& [button, action] : actions) {
              if (button == clicked && action) action();
            }
            // A notice that came while another alert was up.
            scheduleRefresh();
          });
  box->open();
}

}  // namespace kelmora
