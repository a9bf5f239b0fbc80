/*
 * Watches the application's key presses while a given view is shown and offers each one to a
 * handler before the widget under focus gets it. A filter on the view itself follows its show and
 * hide events and adds or removes the application-wide filter. Each key press first goes through
 * passes(), which lets it by when another window, a dialog, a menu or a text field should have it.
 * Keys the handler uses stop there; the rest continue, remembered so that their way up through
 * parent widgets does not offer them again.
 */
#include "Mac/Workspace/Views/ShootingWorkspaceKeyMonitor.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "Mac/Workspace/Views/ShootingWorkspaceKeyHandler.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceKeyPress.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

namespace kelmora {

ShootingWorkspaceKeyMonitor::ShootingWorkspaceKeyMonitor(QWidget* view, std::function<bool()> enabled,
                                                         std::function<bool(const QKeyEvent&)> onKey)
    : view_(view), enabled_(std::move(enabled)), onKey_(std::move(onKey)) {
  if (!view) return;
  // The view's own show and hide tell when it enters and leaves a window.
  view->installEventFilter(this);
  // A view that is already visible has had its show event, so waiting for one would leave the
  // monitor off.
  if (view->isVisible()) install();
}

ShootingWorkspaceKeyMonitor::~ShootingWorkspaceKeyMonitor() {
  removeMonitor();
  if (view_) view_->removeEventFilter(this);
}

// Safe to repeat: installed_ makes a second call do nothing. That matters because the view's own
// filter and the application filter can both report the same event.
void ShootingWorkspaceKeyMonitor::install() {
  if (installed_ || !qApp) return;
  qApp->installEventFilter(this);
  installed_ = true;
}

void ShootingWorkspaceKeyMonitor::removeMonitor() {
  if (!installed_) return;
  if (qApp) qApp->removeEventFilter(this);
  installed_ = false;
  passedEvent_ = nullptr;
}

bool ShootingWorkspaceKeyMonitor::menuIsOpen() {
  return QApplication::activePopupWidget() != nullptr;
}

bool ShootingWorkspaceKeyMonitor::editsText(const QWidget* widget) {
  if (!widget) return false;
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
      qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
    return true;
  const auto* combo = qobject_cast<const QComboBox*>(widget);
  return combo && combo->isEditable();
}

bool ShootingWorkspaceKeyMonitor::focusClaims(const QKeyEvent& key) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return false;
  // Asked as the window's shortcuts ask: a widget that needs a key they also want (an editor's Delete
  // or Escape) accepts its shortcut override.
  QKeyEvent probe(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.nativeScanCode(),
                  key.nativeVirtualKey(), key.nativeModifiers(), key.text(), key.isAutoRepeat(), key.count());
  // A new key event starts out accepted, so without this a widget that ignores the probe would
  // seem to claim the key. The probe also passes through this monitor's application filter, which
  // lets it by because it is not a KeyPress.
  probe.ignore();
  QCoreApplication::sendEvent(focus, &probe);
  return probe.isAccepted();
}

// True means the key is left to its normal receiver. The plain checks come first and focusClaims()
// last, since it sends a real event to the focused widget and should run only when nothing else
// has decided.
bool ShootingWorkspaceKeyMonitor::passes(QWidget* receiver, const QKeyEvent& key) const {
  if (!view_ || !enabled_ || !enabled_()) return true;
  if (receiver->window() != view_->window()) return true;
  if (QApplication::activeModalWidget()) return true;
  if (editsText(QApplication::focusWidget()) || editsText(receiver)) return true;
  return menuIsOpen() || focusClaims(key);
}

bool ShootingWorkspaceKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_.data()) {
    if (event->type() == QEvent::Show) install();
    if (event->type() == QEvent::Hide) removeMonitor();
  }
  if (event->type() != QEvent::KeyPress) return false;
  if (!watched->isWidgetType()) {
    // The window's delivery comes first for every key from the system: a new key.
    passedEvent_ = nullptr;
    return false;
  }
  auto* receiver = static_cast<QWidget*>(watched);
  // isAncestorOf counts the widget itself; the same widget again is a new key.
  if (event == passedEvent_ && passedReceiver_ && passedReceiver_ != watched &&
      passedReceiver_->isWidgetType() &&
      receiver->isAncestorOf(static_cast<QWidget*>(passedReceiver_.data())))
    return false;
  const auto& key = *static_cast<QKeyEvent*>(event);
  // The order matters: the handler acts on the key, so it runs only once passes() has declined to
  // let the key by.
  const bool handled = !passes(receiver, key) && onKey_ && onKey_(key);
  if (handled) {
    passedEvent_ = nullptr;
    // True ends the delivery, so neither the receiver nor its parents see the key.
    return true;
  }
  passedEvent_ = event;
  passedReceiver_ = watched;
  return false;
}

// Both lambdas keep a plain pointer to the context, which must outlive the returned monitor. The
// interactive flag is read again at each key, so a change takes effect without a new monitor.
std::unique_ptr<QObject> makeShootingWorkspaceKeyMonitor(ShootingLiveViewContext& context, QWidget* view) {
  ShootingLiveViewContext* shared = &context;
  return std::make_unique<ShootingWorkspaceKeyMonitor>(
      view, [shared] { return shared->inputs().interactive; },
      [shared](const QKeyEvent& event) {
        return handleShootingWorkspaceKey(ShootingWorkspaceKeyPress::from(event), *shared);
      });
}

}  // namespace kelmora
