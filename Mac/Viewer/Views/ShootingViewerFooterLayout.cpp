#include "Mac/Viewer/Views/ShootingViewerFooterLayout.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QWidget>

#include <algorithm>

namespace kelmora {

namespace {

// The flexible space before the navigation group is at least this wide.
constexpr int kLeastFlexibleSpace = 8;

}  // namespace

ShootingViewerFooterLayout::ShootingViewerFooterLayout(QWidget& footer, std::vector<Row> rows,
                                                       QWidget& navigation)
    : QObject(&footer), footer_(footer), rows_(std::move(rows)), navigation_(navigation) {
  footer.installEventFilter(this);
}

int ShootingViewerFooterLayout::needs(const Row& row) const {
  const int spacing = std::max(0, row.layout->spacing());
  int needed = 0;
  int shown = 0;
  for (QWidget* widget : row.controls) {
    if (widget->isHidden()) continue;
    needed += widget->sizeHint().width();
    ++shown;
  }
  needed += spacing * std::max(0, shown - 1);
  if (shown > 0) needed += spacing + kLeastFlexibleSpace;
  needed += spacing + navigation_.sizeHint().width();
  QMargins outer = footer_.contentsMargins();
  if (footer_.layout() != nullptr) outer += footer_.layout()->contentsMargins();
  return needed + outer.left() + outer.right();
}

void ShootingViewerFooterLayout::place() {
  if (placing_ || rows_.empty()) return;
  placing_ = true;
  std::size_t chosen = rows_.size() - 1;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (footer_.width() >= needs(rows_[i])) {
      chosen = i;
      break;
    }
  }
  if (chosen != current_) {
    rows_[current_].layout->removeWidget(&navigation_);
    rows_[chosen].layout->addWidget(&navigation_);
    current_ = chosen;
  }
  placing_ = false;
}

bool ShootingViewerFooterLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &footer_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    place();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kelmora
