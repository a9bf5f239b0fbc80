/*
 * Redirects wheel events from unfocused value controls to the guarded panel around them. Guarding
 * marks the panel with a property and makes sure the application-wide filter exists; the filter
 * then finds the control under the event, looks up through its parents for a marked panel and
 * sends the wheel on to that panel's viewport.
 */
#include "Mac/Foundation/Views/PanelWheelScroll.hpp"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace kelmora {

namespace {

constexpr const char* kGuardedProperty = "kelmoraGuardsWheel";

// The control a wheel event over `widget` would change: the widget itself, or the spin box whose
// line edit it is.
QWidget* valueControl(QWidget* widget) {
  // A scroll bar is itself a QAbstractSlider, so it has to be ruled out before the slider test.
  if (qobject_cast<QScrollBar*>(widget)) return nullptr;
  if (qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
      qobject_cast<QComboBox*>(widget)) {
    return widget;
  }
  if (QWidget* parent = widget->parentWidget(); parent && qobject_cast<QAbstractSpinBox*>(parent))
    return parent;
  return nullptr;
}

QAbstractScrollArea* guardedPanel(QWidget* widget) {
  // The nearest marked area wins; unmarked scroll areas in between are passed over.
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(up);
    if (area && area->property(kGuardedProperty).toBool()) return area;
  }
  return nullptr;
}

class WheelFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    QWidget* control = valueControl(static_cast<QWidget*>(watched));
    // A control may hand its keyboard focus to a proxy, which counts as the control having it.
    if (!control || control->hasFocus() || (control->focusProxy() && control->focusProxy()->hasFocus()))
      return false;
    QAbstractScrollArea* area = guardedPanel(control);
    if (!area) return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    QWidget* viewport = area->viewport();
    // The event is built anew because its local position must be in the viewport's coordinates,
    // not the control's.
    QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                       wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                       wheel->phase(), wheel->inverted(), wheel->source());
    // This passes through the same filter again, which lets it go since the viewport is no value
    // control. Returning true afterwards keeps the original from the control.
    QCoreApplication::sendEvent(viewport, &scroll);
    return true;
  }
};

}  // namespace

void guardPanelWheel(QAbstractScrollArea* area) {
  // Owned by the application, made again should the application be made again.
  static QPointer<WheelFilter> filter;
  if (!filter) {
    filter = new WheelFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
  }
  area->setProperty(kGuardedProperty, true);
}

}  // namespace kelmora
