/*
 * Builds the menu of actions for the workspace's current session, and the round ellipsis button
 * that shows it. The button keeps a single menu and refills it on aboutToShow, so an entry
 * reflects the model and session index as they were when the menu opened. Filling looks up the
 * session's record first, because the rename draft and the delete entry depend on it, then adds
 * the destination submenu. Entries run callbacks handed in by the view, and the folder entries
 * fall back to the workspace and the system opener when the view gives none.
 */
#include "Mac/Workspace/Views/ShootingSessionMenu.hpp"

#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Workspace/SystemWorkspace.hpp"

namespace kelmora {

namespace {

QString catalog(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

// The index's record of the model's current save-to-folder session, first match in index order.
std::optional<ShootingSessionRecord> currentRecord(const ImageCaptureBackgroundShootingService& model,
                                                   const ShootingSessionIndex* index) {
  // The match is by session ID. Without a session or an index there is no record, which leaves the
  // rename draft empty and the delete entry out.
  const auto& session = model.session.value();
  if (!session || !index) return std::nullopt;
  for (const auto& record : index->sessions().value()) {
    if (record.sessionID == session->sessionID) return record;
  }
  return std::nullopt;
}

// Where the session's files go, as the header names it.
std::string footerDestination(const ImageCaptureBackgroundShootingService& model) {
  // A non-empty label wins. Otherwise an open session is named by its destination ID, while a
  // completed review gives an empty string, which the menu takes as nothing to name.
  if (!model.destinationLabel.value().empty()) return model.destinationLabel.value();
  const auto& session = model.session.value();
  if (session && !model.isCompletedReview()) return session->destinationID;
  return {};
}

void openDestination(const ShootingSessionMenuActions& actions) {
  if (!actions.prepareDestination) return;
  auto held = actions.prepareDestination();
  // An unreachable destination is not reported: the entry simply does nothing.
  if (!held) return;
  if (held->release) held->release();
  if (actions.openFolder) {
    actions.openFolder(held->url());
    return;
  }
  // The folder is copied into the task because `held` is gone by the time the queue runs it.
  DispatchQueue::global().async([folder = held->url()] { (void)SystemWorkspace::open(folder); });
}

// Draws the icon at 16 and 32 pixels so that it stays sharp on high-density screens. At scale 2
// the circle spans 1.5 to 30.5 and the dots sit at x 9, 16 and 23.
QIcon ellipsisCircle(const QColor& color) {
  QIcon icon;
  for (int scale : {1, 2}) {
    const int side = 16 * scale;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.2 * scale));
    painter.drawEllipse(QRectF(0.75 * scale, 0.75 * scale, side - 1.5 * scale, side - 1.5 * scale));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (double x : {4.5, 8.0, 11.5})
      painter.drawEllipse(QPointF(x * scale, 8.0 * scale), 1.1 * scale, 1.1 * scale);
    painter.end();
    // Set only after painting: the coordinates above are already multiplied by the scale, and a
    // ratio set earlier would make the painter scale them again.
    pixmap.setDevicePixelRatio(scale);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

// For example, "R&D" becomes "R&&D", which Qt shows as "R&D".
QString shootingMenuItemText(std::string_view text) {
  QString title = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  title.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return title;
}

void fillShootingSessionMenu(QMenu* menu, ShootingLiveViewContext& context,
                             ShootingSessionMenuActions actions) {
  if (!menu) return;
  menu->clear();
  auto* model = context.workspace() ? context.workspace()->model().get() : nullptr;
  if (!model) return;
  const ShootingSessionIndex* index = context.inputs().sessionIndex;
  const auto record = currentRecord(*model, index);

  QAction* rename = menu->addAction(catalog("shooting.history.rename"));
  // The draft is fixed when the menu is filled. It is empty both for a session without a record
  // and for a record without a custom title.
  const std::string draft = record ? record->customTitle().value_or(std::string()) : std::string();
  QObject::connect(rename, &QAction::triggered, menu, [begin = actions.beginRename, draft] {
    if (begin) begin(draft);
  });

  if (record && model->history().canDeleteSession(*record)) {
    menu->addSeparator();
    QAction* remove = menu->addAction(catalog("shooting.history.delete"));
    remove->setObjectName("destructive");
    QObject::connect(remove, &QAction::triggered, menu, [request = actions.requestDelete] {
      if (request) request();
    });
  }

  const std::string destination = footerDestination(*model);
  const bool completed = model->isCompletedReview();
  // Three cases remain after this: an open session gets open and change even with no name to show,
  // a completed review with a label gets the label and open, and one without a label has already
  // returned.
  if (destination.empty() && completed) return;
  menu->addSeparator();
  QMenu* submenu = menu->addMenu(catalog("shooting.mac.destination"));
  // This default has to be set before `open` copies the actions below, or the folder entries would
  // find no way to reach the destination.
  if (!actions.prepareDestination && context.workspace()) {
    actions.prepareDestination = [workspace =
                                      context.workspace()]() -> std::optional<ShootingHeldDestination> {
      auto held = workspace->prepareDestination();
      return held ? std::optional(std::move(*held)) : std::nullopt;
    };
  }
  auto open = [actions] { openDestination(actions); };
  if (!destination.empty()) {
    QAction* label = submenu->addAction(shootingMenuItemText(destination));
    QObject::connect(label, &QAction::triggered, menu, open);
  }
  QAction* openItem = submenu->addAction(catalog("shooting.mac.open"));
  QObject::connect(openItem, &QAction::triggered, menu, open);
  if (!completed) {
    QAction* change = submenu->addAction(catalog("shooting.mac.change"));
    // The host's callback is read at the press, unlike the rename and delete callbacks, which are
    // copied while filling.
    QObject::connect(change, &QAction::triggered, menu, [&context] {
      if (const auto& manage = context.inputs().onManageDestination) manage();
    });
  }
}

QToolButton* makeShootingSessionMenuButton(ShootingLiveViewContext& context, QWidget* parent,
                                           ShootingSessionMenuActions actions) {
  // The actions are passed by value on each fill, so a default added there does not stay in the
  // stored copy. The context is held by reference and must outlive the button.
  return makeShootingSessionMenuButton(
      parent, [&context, actions](QMenu* menu) { fillShootingSessionMenu(menu, context, actions); });
}

QToolButton* makeShootingSessionMenuButton(QWidget* parent, std::function<void(QMenu*)> fill) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setFixedSize(28, 24);
  button->setIconSize(QSize(16, 16));
  button->setIcon(ellipsisCircle(button->palette().color(QPalette::ButtonText)));
  button->setStyleSheet("QToolButton::menu-indicator { image: none; }");
  button->setAccessibleName(catalog("shooting.workspace.actions"));
  button->setToolTip(catalog("shooting.workspace.actions"));
  auto* menu = new QMenu(button);
  button->setMenu(menu);
  // Built as it opens, so the entries follow the session and the model as they are then.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, fill = std::move(fill)] {
    menu->clear();
    if (fill) fill(menu);
  });
  return button;
}

}  // namespace kelmora
