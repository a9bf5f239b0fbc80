#include "Mac/Receive/Views/ReceivedFileButton.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTimer>

#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

ReceivedFileButton::ReceivedFileButton(MacReceiverService& receiver, const ReceivedTransferRecord& record,
                                       QWidget* parent)
    : QPushButton(parent), receiver_(receiver), record_(record) {
  setFlat(true);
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

// No bezel and no text of its own: its labels say what it is. Drawn by hand, not by a style sheet, which
// would style every label in the row through the slow sheet style too, with a page of rows made and
// painted many times a second while files arrive.
void ReceivedFileButton::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  QStylePainter painter(this);
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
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
