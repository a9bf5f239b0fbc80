#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace kelmora {

class ShootingLiveViewContext;

// The workspace's application-wide key monitor: while `view` is shown in a window it is an event filter
// of the application and sees every key press before the widget it is meant for. It passes on, untouched,
// a key while the monitor is not enabled, a key meant for another window, any key while a modal dialog
// (a sheet) or a popup (a menu) is open, any key while a text-editing widget has the focus, and a key
// the focus widget claims by accepting its shortcut override (an editor's Delete or Escape); every
// other key goes to `onKey`, and the key is consumed when that returns true.
//
// Lifetime: the caller owns it (no Qt parent); destroying it removes the filter. It holds the view
// weakly and passes everything once the view is gone. Main thread only.
class ShootingWorkspaceKeyMonitor : public QObject {
 public:
  ShootingWorkspaceKeyMonitor(QWidget* view, std::function<bool()> enabled,
                              std::function<bool(const QKeyEvent&)> onKey);
  ~ShootingWorkspaceKeyMonitor() override;

  // Whether the application filter is in place (exactly while the view is shown).
  bool installed() const { return installed_; }
  // Whether a menu or another popup of the application is open now.
  static bool menuIsOpen();
  // Whether `widget` edits text (a line or text edit, a spin box, an editable combo box).
  static bool editsText(const QWidget* widget);
  // Whether the focus widget accepts the shortcut override of `key`, as it does for a key it takes.
  static bool focusClaims(const QKeyEvent& key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void install();
  void removeMonitor();
  bool passes(QWidget* receiver, const QKeyEvent& key) const;

  QPointer<QWidget> view_;
  std::function<bool()> enabled_;
  std::function<bool(const QKeyEvent&)> onKey_;
  bool installed_ = false;
  // A key the monitor passed on travels up to the receiver's parents, each delivery seen again here;
  // only the first counts.
  const QEvent* passedEvent_ = nullptr;
  QPointer<QObject> passedReceiver_;
};

// The key monitor of the workspace view: enabled while the host's inputs say `interactive`,
// handing keys to handleShootingWorkspaceKey over `context`.
std::unique_ptr<QObject> makeShootingWorkspaceKeyMonitor(ShootingLiveViewContext& context, QWidget* view);

}  // namespace kelmora
