/*
 * Fits a wrapping-row arrangement into Qt's layout interface. `heightForWidth` and `setGeometry`
 * measure the shown items the same way and pass them to the same `Flow::arrange`, so the height
 * asked for matches the rows placed at that width. The layout owns its items and deletes those
 * still in it when it is destroyed.
 */
#include "Mac/LivePanel/Views/ShootingCaptureFieldsFlow.hpp"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "Mac/LivePanel/ShootingCaptureFieldsFlowLayout.hpp"

namespace kelmora {

namespace {

using Flow = ShootingCaptureFieldsFlowLayout;

// Every shown item at its ideal size; a hidden one is left out (no room, no spacing).
std::vector<Flow::Size> idealSizes(const QList<QLayoutItem*>& items) {
  std::vector<Flow::Size> sizes;
  sizes.reserve(static_cast<std::size_t>(items.size()));
  for (QLayoutItem* item : items) {
    if (item->isEmpty()) continue;
    const QSize ideal = item->sizeHint();
    sizes.push_back({static_cast<double>(ideal.width()), static_cast<double>(ideal.height())});
  }
  return sizes;
}

// Rounds up so that fractions from the spacing are not cut off: a width of 47.5 becomes 48.
QSize ceiled(const Flow::Size& size) {
  return {static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height))};
}

}  // namespace

ShootingCaptureFieldsFlow::ShootingCaptureFieldsFlow(double spacing, QWidget* parent)
    : QLayout(parent), flowSpacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

ShootingCaptureFieldsFlow::~ShootingCaptureFieldsFlow() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void ShootingCaptureFieldsFlow::addItem(QLayoutItem* item) {
  items_.append(item);
  invalidate();
}

void ShootingCaptureFieldsFlow::insertWidget(int index, QWidget* widget) {
  addChildWidget(widget);
  // An index out of range is clamped: with three items, 9 appends and -1 puts the widget first.
  items_.insert(std::clamp(index, 0, static_cast<int>(items_.size())), new QWidgetItem(widget));
  invalidate();
}

QLayoutItem* ShootingCaptureFieldsFlow::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

// The caller becomes the owner of the returned item; null past the end is what stops the
// destructor's loop.
QLayoutItem* ShootingCaptureFieldsFlow::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  invalidate();
  return item;
}

int ShootingCaptureFieldsFlow::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const double room = width - m.left() - m.right();
  return ceiled(Flow::arrange(room, flowSpacing_, idealSizes(items_)).size).height() + m.top() + m.bottom();
}

QSize ShootingCaptureFieldsFlow::sizeHint() const {
  const QMargins m = contentsMargins();
  // No width is given, so the arrangement is measured without a limit to wrap at.
  return ceiled(Flow::arrange(std::nullopt, flowSpacing_, idealSizes(items_)).size) +
         QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Room for the largest single item, not for all rows: items of 80x24 and 60x30 give 80x30 plus
// margins.
QSize ShootingCaptureFieldsFlow::minimumSize() const {
  QSize widest(0, 0);
  for (const auto& size : idealSizes(items_)) widest = widest.expandedTo(ceiled(size));
  const QMargins m = contentsMargins();
  return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void ShootingCaptureFieldsFlow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const auto arrangement = Flow::arrange(inner.width(), flowSpacing_, idealSizes(items_));
  std::size_t next = 0;
  for (QLayoutItem* item : items_) {
    // Must skip the same items as `idealSizes`, as frames exist for shown ones only. With the
    // middle of three hidden, the last takes frame 1.
    if (item->isEmpty()) continue;
    const auto& frame = arrangement.frames[next++];
    item->setGeometry(QRect(inner.x() + static_cast<int>(frame.x), inner.y() + static_cast<int>(frame.y),
                            static_cast<int>(frame.width), static_cast<int>(frame.height)));
  }
}

}  // namespace kelmora
