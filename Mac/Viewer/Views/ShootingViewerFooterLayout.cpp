#include "Mac/Viewer/Views/ShootingViewerFooterLayout.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QWidget>

#include <algorithm>

namespace kelmora {

ShootingViewerFooterLayout::ShootingViewerFooterLayout(QWidget& footer, std::vector<Row> rows,
                                                       QWidget& navigation, std::vector<QWidget*> wrapping)
    : QObject(&footer),
      footer_(footer),
      rows_(std::move(rows)),
      navigation_(navigation),
      wrapping_(std::move(wrapping)) {
  footer.installEventFilter(this);
}

int ShootingViewerFooterLayout::needs(const QHBoxLayout& layout, const std::vector<QWidget*>& controls,
                                      bool withNavigation) const {
  const int spacing = std::max(0, layout.spacing());
  int needed = 0;
  int shown = 0;
  for (QWidget* widget : controls) {
    if (widget->isHidden()) continue;
    needed += widget->sizeHint().width();
    ++shown;
  }
  needed += spacing * std::max(0, shown - 1);
  // The flexible space takes no spacing of its own: the group stands one spacing after the controls and
  // holds the least flexible space in its own margin.
  if (withNavigation) needed += (shown > 0 ? spacing : 0) + navigation_.sizeHint().width();
  QMargins outer = footer_.contentsMargins();
  if (footer_.layout() != nullptr) outer += footer_.layout()->contentsMargins();
  return needed + outer.left() + outer.right();
}

void ShootingViewerFooterLayout::place() {
  if (placing_ || rows_.empty()) return;
  placing_ = true;
  const std::size_t last = rows_.size() - 1;
  const int width = footer_.width();
  std::size_t chosenRow = last;
  std::size_t chosenWrapped = wrapping_.size();
  std::vector<QWidget*> first = rows_[0].controls;
  for (std::size_t wrapped = 0; wrapped <= wrapping_.size(); ++wrapped) {
    if (wrapped > 0)
      first.erase(std::find(first.begin(), first.end(), wrapping_[wrapping_.size() - wrapped]));
    if (wrapped == 0 && width >= needs(*rows_[0].layout, first, true)) {
      chosenRow = 0;
      chosenWrapped = 0;
      break;
    }
    if (width < needs(*rows_[0].layout, first, false)) continue;
    chosenWrapped = wrapped;
    // With the first row's controls whole, the group takes the first later row that holds it; the
    // controls that moved stand before it in the last row.
    chosenRow = last;
    for (std::size_t i = 1; wrapped == 0 && i < last; ++i) {
      if (width >= needs(*rows_[i].layout, rows_[i].controls, true)) {
        chosenRow = i;
        break;
      }
    }
    break;
  }
  moveTo(chosenRow, chosenWrapped);
  placing_ = false;
}

void ShootingViewerFooterLayout::moveTo(std::size_t navigationRow, std::size_t wrapped) {
  if (navigationRow != current_) {
    rows_[current_].layout->removeWidget(&navigation_);
    rows_[navigationRow].layout->addWidget(&navigation_);
    current_ = navigationRow;
  }
  if (wrapped == wrapped_) return;
  // The first row's own controls come first in it, the trailing ones after those that stay; the last
  // row starts with the ones that moved.
  const std::size_t kept = wrapping_.size() - wrapped;
  const int firstIndex = static_cast<int>(rows_[0].controls.size() - wrapping_.size());
  for (std::size_t i = 0; i < wrapping_.size(); ++i) {
    QWidget* widget = wrapping_[i];
    rows_[0].layout->removeWidget(widget);
    rows_.back().layout->removeWidget(widget);
    if (i < kept) {
      rows_[0].layout->insertWidget(firstIndex + static_cast<int>(i), widget);
    } else {
      rows_.back().layout->insertWidget(static_cast<int>(i - kept), widget);
    }
  }
  wrapped_ = wrapped;
}

bool ShootingViewerFooterLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &footer_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    place();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kelmora
