#include "Mac/Receive/Views/ReceivedFileButton.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

ReceivedFileButton::ReceivedFileButton(MacReceiverService& receiver, const ReceivedTransferRecord& record,
                                       QWidget* parent)
    : QPushButton(parent), receiver_(receiver), record_(record) {
  setFlat(true);
  setStyleSheet("QPushButton { border: none; text-align: left; padding: 0; }");
  setEnabled(!record_.finalPath.empty());
  pendingReveal_ = new QTimer(this);
  pendingReveal_->setSingleShot(true);
  connect(pendingReveal_, &QTimer::timeout, this, [this] { reveal(); });
  connect(this, &QPushButton::clicked, this,
          [this] { pendingReveal_->start(QApplication::doubleClickInterval()); });
}

void ReceivedFileButton::reveal() {
  if (!record_.finalPath.empty()) receiver_.revealReceivedFile(record_);
}

void ReceivedFileButton::open() {
  if (!record_.finalPath.empty()) receiver_.openReceivedFile(record_);
}

// The first click of the pair has started the reveal; the second takes its place. Not passing the event
// on keeps the button from pressing again, so no second click follows.
void ReceivedFileButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QPushButton::mouseDoubleClickEvent(event);
  pendingReveal_->stop();
  open();
  event->accept();
}

void ReceivedFileButton::contextMenuEvent(QContextMenuEvent* event) {
  if (record_.finalPath.empty()) return;
  if (menu_ == nullptr) {
    menu_ = new QMenu(this);
    menu_->setObjectName("receivedFileMenu");
    QAction* openAction = menu_->addAction(catalogText("mac.history.open"), this, [this] { open(); });
    openAction->setObjectName("receivedFileOpen");
    QAction* revealAction =
        menu_->addAction(catalogText("mac.history.show_in_folder"), this, [this] { reveal(); });
    revealAction->setObjectName("receivedFileReveal");
  }
  menu_->popup(event->globalPos());
  event->accept();
}

}  // namespace kelmora
