#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

class QMessageBox;
class QSessionManager;
class QWidget;

namespace kelmora {

class ShellQuit;

// The question asked when the user quits while work runs, whichever way the quit comes (the menu's Quit,
// the tray's, the desktop session's log-out): a window-modal alert over the main window that names what
// runs, with "Quit Anyway" and the default "Keep Working", which also answers Escape. With nothing running
// the quit goes ahead at once, as it always did; "Quit Anyway" hands the quit to ShellQuit, which ends the
// work and then the event loop, and hides the application's windows at once. Installed as the application's
// event filter, it sees every quit request first. Main thread; `quit` outlives it.
class QuitQuestion : public QObject {
  Q_OBJECT

 public:
  // `window` gives the window to ask over, brought forward (none: the question stands alone).
  QuitQuestion(ShellQuit& quit, std::function<QWidget*()> window, QObject* parent = nullptr);
  ~QuitQuestion() override;

  // The question while it is shown.
  QMessageBox* openQuestion() const { return question_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the question; false when nothing runs (the quit may go ahead).
  bool ask();
  QMessageBox* makeQuestion(QWidget* parent);
  void commitData(QSessionManager& manager);
  static void hideWindows();

  ShellQuit& quit_;
  std::function<QWidget*()> window_;
  QPointer<QMessageBox> question_;
};

}  // namespace kelmora
