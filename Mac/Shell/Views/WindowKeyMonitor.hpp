#pragma once

#include <QObject>

namespace kelmora {

// The application's window keys, as an application event filter: the close-window key (Ctrl+W, or the
// desktop's own close key) closes the frontmost window, whichever it is; Escape closes the settings
// window. Sheets close on Escape themselves (they are dialogs). Install one on the QApplication; main
// thread.
class WindowKeyMonitor : public QObject {
 public:
  explicit WindowKeyMonitor(QObject* parent = nullptr) : QObject(parent) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kelmora
