/*
 * Wraps a row of layout items by measuring them and handing the sizes to the shared flow
 * arrangement. The height for a width and the final placement use the same measuring, so both see
 * the same line breaks at the same width. No sizes are cached, so a changed item needs no clearing
 * here.
 */
#include "Mac/Foundation/Views/ShootingWrappingHStack.hpp"

#include <QWidget>

#include <cmath>
#include <limits>
#include <optional>

#include "Mac/LivePanel/ShootingCaptureFieldsFlowLayout.hpp"

namespace kelmora {

namespace {

using Flow = ShootingCaptureFieldsFlowLayout;

// Ideal sizes, an item wider than a positive finite `width` asked again at that width.
std::vector<Flow::Size> measure(const QList<QLayoutItem*>& items, std::optional<double> width) {
  std::vector<Flow::Size> sizes;
  sizes.reserve(items.size());
  for (QLayoutItem* item : items) {
    if (item->isEmpty()) {
      // An empty item keeps a 0 × 0 entry, because setGeometry matches frames to items by index.
      sizes.push_back({0, 0});
      continue;
    }
    const QSize ideal = item->sizeHint();
    if (width && std::isfinite(*width) && *width > 0 && ideal.width() > *width) {
      const int narrowed = static_cast<int>(*width);
      // At a line width of 200, an item ideally 300 wide becomes 200 wide with its height for 200;
      // one without height-for-width keeps its ideal height.
      const int height = item->hasHeightForWidth() ? item->heightForWidth(narrowed) : ideal.height();
      sizes.push_back({*width, static_cast<double>(height)});
    } else {
      sizes.push_back({static_cast<double>(ideal.width()), static_cast<double>(ideal.height())});
    }
  }
  return sizes;
}

}  // namespace

ShootingWrappingHStack::ShootingWrappingHStack(double spacing, QWidget* parent)
    : QLayout(parent), flowSpacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves deleting the items to its subclass.
ShootingWrappingHStack::~ShootingWrappingHStack() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void ShootingWrappingHStack::addItem(QLayoutItem* item) {
  items_.append(item);
}

QLayoutItem* ShootingWrappingHStack::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* ShootingWrappingHStack::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int ShootingWrappingHStack::heightForWidth(int width) const {
  const auto arrangement = Flow::arrange(static_cast<double>(width), flowSpacing_, measure(items_, width));
  // Rounded up, 40.2 to 41, so the last line is not cut.
  return static_cast<int>(std::ceil(arrangement.size.height));
}

QSize ShootingWrappingHStack::sizeHint() const {
  // Without a width everything shares one line.
  const auto arrangement = Flow::arrange(std::nullopt, flowSpacing_, measure(items_, std::nullopt));
  return {static_cast<int>(std::ceil(arrangement.size.width)),
          static_cast<int>(std::ceil(arrangement.size.height))};
}

// The widest and the tallest item decide, since each item may end up on a line of its own: 30 × 20
// and 50 × 10 give 50 × 20.
QSize ShootingWrappingHStack::minimumSize() const {
  QSize size(0, 0);
  for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  return size;
}

void ShootingWrappingHStack::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const double width = rect.width();
  const auto arrangement = Flow::arrange(width, flowSpacing_, measure(items_, width));
  for (int i = 0; i < items_.size(); ++i) {
    const auto& frame = arrangement.frames[static_cast<std::size_t>(i)];
    // Frames are relative to the layout's own corner, hence the offset by `rect`. The casts drop
    // fractions, 10.7 becoming 10.
    items_[i]->setGeometry(QRect(rect.x() + static_cast<int>(frame.x), rect.y() + static_cast<int>(frame.y),
                                 static_cast<int>(frame.width), static_cast<int>(frame.height)));
  }
}

}  // namespace kelmora
