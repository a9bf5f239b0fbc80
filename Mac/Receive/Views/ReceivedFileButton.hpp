#pragma once

#include <QPushButton>

#include "Mac/Receiver/ReceivedTransferRecord.hpp"

class QMenu;
class QTimer;

namespace kelmora {

class MacReceiverService;

// A flat button that stands for one received file, as the rows of the received history are (today's
// rows act alike, drawn by `ReceivedFileRowsView`). A click shows the file in the file manager, as the rows
// always did; a double-click opens it in its application instead (the click is held back for the double-click
// interval, so a double-click does not also bring up the file manager); the context menu offers both. A
// record without a final path is shown disabled. Everything goes through the receiver, which runs the file
// manager and the application off the main queue and raises the missing-file alert for a file that is gone.
// Main thread; the receiver outlives the button.
class ReceivedFileButton : public QPushButton {
 public:
  ReceivedFileButton(MacReceiverService& receiver, const ReceivedTransferRecord& record, QWidget* parent);

  const ReceivedTransferRecord& record() const { return record_; }
  // The context menu, once it was asked for (it is kept for the next time); null before.
  QMenu* contextMenu() const { return menu_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void reveal();
  void open();

  MacReceiverService& receiver_;
  ReceivedTransferRecord record_;
  QTimer* pendingReveal_ = nullptr;
  QMenu* menu_ = nullptr;
};

}  // namespace kelmora
