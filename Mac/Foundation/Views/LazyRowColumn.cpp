#include "Mac/Foundation/Views/LazyRowColumn.hpp"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace kelmora {

namespace {

// Rows made beyond each edge of the view, so a short scroll or a Tab shows a row that is already laid out.
constexpr int kRowsBeyondView = 1;
// A row that comes into view may be taller than estimated and pull the next ones into view; each pass
// makes those. A few passes settle any real list; the bound only stops a factory that never does.
constexpr int kPlacementPasses = 8;

}  // namespace

LazyRowColumn::LazyRowColumn(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocusChanged(now); });
}

LazyRowColumn::~LazyRowColumn() = default;

void LazyRowColumn::setRows(int count, Factory make, Estimate estimate) {
  for (Row& row : rows_) {
    if (row.widget == nullptr) continue;
    // A row's own button may be the one whose click led here.
    row.widget->hide();
    row.widget->deleteLater();
  }
  rows_.assign(static_cast<std::size_t>(std::max(count, 0)), Row{});
  make_ = std::move(make);
  estimate_ = std::move(estimate);
  cachedWidth_ = -1;
  updateGeometry();
  if (isVisible()) {
    placeRows();
    makeVisibleRows();
  }
}

QWidget* LazyRowColumn::rowWidget(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return rows_[static_cast<std::size_t>(index)].widget;
}

QWidget* LazyRowColumn::ensureMade(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QWidget* widget = make(index);
  placeRows();
  return widget;
}

QWidget* LazyRowColumn::make(int index) {
  Row& row = rows_[static_cast<std::size_t>(index)];
  if (row.widget != nullptr) return row.widget;
  row.widget = make_(index, this);
  row.height = -1;
  cachedWidth_ = -1;
  if (isVisible()) row.widget->show();
  orderFocus();
  return row.widget;
}

int LazyRowColumn::rowHeight(int index, int width) const {
  const Row& row = rows_[static_cast<std::size_t>(index)];
  if (row.widget == nullptr) return estimate_ ? std::max(0, estimate_(index, width)) : 0;
  if (row.height >= 0 && width == measuredWidth_) return row.height;
  return row.widget->hasHeightForWidth() ? row.widget->heightForWidth(width)
                                         : row.widget->sizeHint().height();
}

int LazyRowColumn::heightForWidth(int width) const {
  if (width == cachedWidth_) return cachedHeight_;
  int total = 0;
  for (int i = 0; i < count(); ++i) total += rowHeight(i, width);
  if (count() > 1) total += spacing_ * (count() - 1);
  cachedWidth_ = width;
  cachedHeight_ = total;
  return total;
}

QSize LazyRowColumn::sizeHint() const {
  const int width = measuredWidth_ > 0 ? measuredWidth_ : 400;
  return {width, heightForWidth(width)};
}

QSize LazyRowColumn::minimumSizeHint() const {
  return {0, 0};
}

void LazyRowColumn::placeRows() {
  if (placing_) return;
  placing_ = true;
  const int width = this->width();
  measuredWidth_ = width;
  int y = 0;
  for (int i = 0; i < count(); ++i) {
    Row& row = rows_[static_cast<std::size_t>(i)];
    if (row.widget != nullptr) {
      row.height = row.widget->hasHeightForWidth() ? row.widget->heightForWidth(width)
                                                   : row.widget->sizeHint().height();
      row.widget->setGeometry(0, y, width, row.height);
    }
    y += rowHeight(i, width) + spacing_;
  }
  cachedWidth_ = -1;
  // Only when the total changed: asking the layout again on every scroll would lay the pane out anew.
  if (heightForWidth(width) != height()) updateGeometry();
  placing_ = false;
}

void LazyRowColumn::makeVisibleRows() {
  // Resize events reach a widget being shown before its show event; what is in view is known only then.
  if (!make_ || rows_.empty() || !isVisible()) return;
  watchScrollArea();
  QRect view = rect();
  if (viewport_ != nullptr) {
    view = QRect(mapFrom(viewport_, QPoint(0, 0)), viewport_->size()).intersected(rect());
    if (view.isEmpty()) return;
  }
  const int width = this->width();
  for (int pass = 0; pass < kPlacementPasses; ++pass) {
    bool madeAny = false;
    int y = 0;
    int first = -1, last = -1;
    for (int i = 0; i < count() && y <= view.bottom(); ++i) {
      const int h = rowHeight(i, width);
      if (y + h >= view.top()) {
        if (first < 0) first = i;
        last = i;
      }
      y += h + spacing_;
    }
    if (first < 0) break;
    first = std::max(0, first - kRowsBeyondView);
    last = std::min(count() - 1, last + kRowsBeyondView);
    for (int i = first; i <= last; ++i) {
      if (rows_[static_cast<std::size_t>(i)].widget != nullptr) continue;
      make(i);
      madeAny = true;
    }
    if (!madeAny) break;
    placeRows();
  }
}

void LazyRowColumn::watchScrollArea() {
  if (viewport_ != nullptr) return;
  QScrollArea* area = nullptr;
  for (QWidget* up = parentWidget(); up != nullptr && area == nullptr; up = up->parentWidget())
    area = qobject_cast<QScrollArea*>(up);
  if (area == nullptr) return;
  if (scrollArea_ != area) {
    scrollArea_ = area;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { makeVisibleRows(); });
  }
  viewport_ = area->viewport();
  viewport_->installEventFilter(this);
}

bool LazyRowColumn::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == viewport_) makeVisibleRows();
  return QWidget::eventFilter(watched, event);
}

void LazyRowColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeRows();
  makeVisibleRows();
}

void LazyRowColumn::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchScrollArea();
  if (viewport_ == nullptr) {
    for (int i = 0; i < count(); ++i) make(i);
  }
  placeRows();
  makeVisibleRows();
}

void LazyRowColumn::onFocusChanged(QWidget* now) {
  if (now == nullptr || !isAncestorOf(now)) return;
  for (int i = 0; i < count(); ++i) {
    QWidget* row = rows_[static_cast<std::size_t>(i)].widget;
    if (row == nullptr || (row != now && !row->isAncestorOf(now))) continue;
    // Tab and Shift+Tab must find the neighbouring rows, which may not have been in view.
    bool madeAny = false;
    for (int n : {i - 1, i + 1}) {
      if (n >= 0 && n < count() && rows_[static_cast<std::size_t>(n)].widget == nullptr) {
        make(n);
        madeAny = true;
      }
    }
    if (madeAny) placeRows();
    if (auto* area = qobject_cast<QScrollArea*>(scrollArea_.data())) area->ensureWidgetVisible(now);
    return;
  }
}

void LazyRowColumn::orderFocus() {
  // Rows made later would otherwise join the window's focus chain at its end, after what follows the
  // column; the chain runs through the made rows in their order instead.
  QWidget* previous = focusPredecessor_;
  for (const Row& row : rows_) {
    if (row.widget == nullptr) continue;
    std::vector<QWidget*> focusable;
    if (row.widget->focusPolicy() & Qt::TabFocus) focusable.push_back(row.widget);
    for (QWidget* child : row.widget->findChildren<QWidget*>()) {
      if ((child->focusPolicy() & Qt::TabFocus) && child->focusProxy() == nullptr) focusable.push_back(child);
    }
    for (QWidget* widget : focusable) {
      if (previous != nullptr) QWidget::setTabOrder(previous, widget);
      previous = widget;
    }
  }
}

}  // namespace kelmora
