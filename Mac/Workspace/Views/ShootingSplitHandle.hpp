#pragma once

#include <functional>
#include <optional>

#include <QPointF>
#include <QWidget>

#include "Shared/Workspace/ShootingSplitDrag.hpp"

namespace kelmora {

// The 5-pixel bar between a pane and the viewer that the user drags to resize the pane. While a drag
// runs it writes the clamped size through `size` (the pane's live value); when the drag ends it writes
// the clamped size once more and calls `onCommit` once with it. The resize cursor shows while the
// pointer is over it. Main thread only.
class ShootingSplitHandle : public QWidget {
 public:
  struct Binding {
    std::function<double()> read;
    std::function<void(double)> write;
  };

  ShootingSplitHandle(ShootingSplitDrag::Axis axis, ShootingSplitDrag::Range range,
                      bool growsWithPositiveTranslation, Binding size, std::function<void(double)> onCommit,
                      QWidget* parent = nullptr);

  ShootingSplitDrag::Axis axis() const { return axis_; }
  bool dragging() const { return drag_.dragging(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double translation(const QPointF& global) const;

  ShootingSplitDrag::Axis axis_;
  ShootingSplitDrag drag_;
  Binding size_;
  std::function<void(double)> onCommit_;
  std::optional<QPointF> pressed_;  // global position of the press while the button is down
};

}  // namespace kelmora
