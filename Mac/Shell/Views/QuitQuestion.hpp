#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "Platform/Observation/Subscription.hpp"

class QMessageBox;
class QSessionManager;
class QWidget;

namespace kelmora {

class ShellQuit;

// The question asked when the user quits while work runs, whichever way the quit comes (the menu's Quit,
// the tray's, the desktop session's log-out): a window-modal alert over the main window that names what
// runs, with "Quit Anyway" and the default "Keep Working", which also answers Escape. With nothing running
// the quit goes ahead at once, as it always did; "Quit Anyway" hands the quit to ShellQuit, which ends the
// work and then the event loop, and hides the application's windows at once. While it is open its text
// follows the work (a conversion's images leave its list as they are written), so what it names is what
// Quit Anyway stops; once nothing runs any more the quit the user asked for goes ahead by itself.
// Installed as the application's event filter, it sees every quit request first. Main thread; `quit`
// outlives it.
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
  // Follows the work while `box` is open (see above); `goAhead` runs once nothing runs any more.
  void follow(QMessageBox* box, std::function<void()> goAhead);
  void commitData(QSessionManager& manager);
  static void hideWindows();

  ShellQuit& quit_;
  std::function<QWidget*()> window_;
  QPointer<QMessageBox> question_;
  std::vector<Subscription> following_;  // while a question is open
  bool updateQueued_ = false;
};

}  // namespace kelmora
