/*
 * Filters key presses for the whole application and closes the active window on the window keys,
 * swallowing those keys and passing on the rest.
 */
#include "Mac/Shell/Views/WindowKeyMonitor.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "Mac/Shell/Views/SceneRegistry.hpp"

namespace kelmora {

bool WindowKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  // Qt delivers a key to the native window object before the widget; taking widgets only avoids
  // handling it twice.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
    return QObject::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  QWidget* front = QApplication::activeWindow();
  // An open popup keeps its keys, Escape included.
  if (front == nullptr || QApplication::activePopupWidget() != nullptr) {
    return false;
  }
  if (key->matches(QKeySequence::Close) ||
      (key->key() == Qt::Key_W && key->modifiers() == Qt::ControlModifier)) {
    front->close();
    return true;
  }
  if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
      front == SceneRegistry::shared().window(SceneID::settings)) {
    front->close();
    return true;
  }
  return false;
}

}  // namespace kelmora
