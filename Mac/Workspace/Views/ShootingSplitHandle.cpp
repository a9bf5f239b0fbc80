/*
 * Turns a left-button drag on a thin bar into sizes for a pane. The press stores its global
 * position, moves pass the distance since then and the live size to the drag object, and the
 * release asks that object for a final size to write and commit. Moves and releases without a
 * stored press go to QWidget.
 */
#include "Mac/Workspace/Views/ShootingSplitHandle.hpp"

#include <QMouseEvent>
#include <QPainter>

#include "Mac/Foundation/L.hpp"
#include "Shared/Workspace/ShootingWorkspaceLayout.hpp"

namespace kelmora {

ShootingSplitHandle::ShootingSplitHandle(ShootingSplitDrag::Axis axis, ShootingSplitDrag::Range range,
                                         bool growsWithPositiveTranslation, Binding size,
                                         std::function<void(double)> onCommit, QWidget* parent)
    : QWidget(parent),
      axis_(axis),
      drag_(range, growsWithPositiveTranslation),
      size_(std::move(size)),
      onCommit_(std::move(onCommit)) {
  const int thickness = static_cast<int>(ShootingWorkspaceLayout::handleThickness);
  const bool horizontal = axis == ShootingSplitDrag::Axis::horizontal;
  // A horizontal axis means dragging left and right, so the bar is a standing strip: fixed in
  // width, free in height.
  if (horizontal) {
    setFixedWidth(thickness);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::SplitHCursor);
  } else {
    setFixedHeight(thickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::SplitVCursor);
  }
  setAccessibleName(QString::fromStdString(
      L::text(horizontal ? "shooting.workspace.split.horizontal" : "shooting.workspace.split.vertical")));
}

void ShootingSplitHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor separator = palette().color(QPalette::Mid);
  painter.fillRect(rect(), separator);
}

// Callers check `pressed_` first, since it is dereferenced here. From a press at (300, 120) to
// (340, 125) the result is 40 on the horizontal axis and 5 on the other.
double ShootingSplitHandle::translation(const QPointF& global) const {
  const QPointF delta = global - *pressed_;
  return axis_ == ShootingSplitDrag::Axis::horizontal ? delta.x() : delta.y();
}

void ShootingSplitHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = event->globalPosition();
  event->accept();
}

void ShootingSplitHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return QWidget::mouseMoveEvent(event);
  // Global coordinates: the handle itself moves with the pane it resizes.
  if (auto written = drag_.move(translation(event->globalPosition()), size_.read())) size_.write(*written);
  event->accept();
}

void ShootingSplitHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  pressed_.reset();
  // When the drag object gives no final size, nothing is written and no commit follows.
  if (auto final = drag_.end(size_.read())) {
    size_.write(*final);
    if (onCommit_) onCommit_(*final);
  }
  event->accept();
}

}  // namespace kelmora
