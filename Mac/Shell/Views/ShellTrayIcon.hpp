#pragma once

#include <functional>
#include <memory>

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kelmora {

// The icon in the desktop's tray, the way back to Kelmora once its last window is closed (the
// application keeps running). Qt shows it as a StatusNotifierItem over D-Bus where the desktop has a
// watcher for those, else in an XEmbed tray. Its menu holds "Show Kelmora" and "Quit"; a click on the
// icon itself shows the window too. Where the desktop has no tray at all nothing is shown, and starting
// Kelmora again brings its window back (the single-instance rule). Main thread only.
class ShellTrayIcon : public QObject {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> show;  // brings the main window forward, reopening it when it was closed
    std::function<void()> quit;  // ends the application
  };

  explicit ShellTrayIcon(Actions actions, QObject* parent = nullptr);
  ~ShellTrayIcon() override;

  // Shows the icon when the desktop has a tray; answers whether it does.
  bool showIfAvailable();
  bool isVisible() const;

  QMenu* menu() const { return menu_.get(); }
  QAction* showAction() const { return show_; }
  QAction* quitAction() const { return quit_; }

 private:
  Actions actions_;
  std::unique_ptr<QMenu> menu_;
  QAction* show_ = nullptr;
  QAction* quit_ = nullptr;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace kelmora
