/*
 * Keeps the row items and a list of placed frames, and serves painting, hit tests and scrolling
 * from the two. A subclass fills the frames in content coordinates through layoutItems, and a
 * frame names its item by index, so replaceItems and relayout renew both together. The scroll
 * bar's value links content and viewport: it is added to a mouse point to find a row and
 * subtracted from a frame to place it on screen. Clicks end in the callbacks, which receive the
 * row.
 */
#include "Mac/Overview/Views/ShootingSessionScrollArea.hpp"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

#include "Mac/Overview/Views/ShootingSessionAccessibility.hpp"

namespace kelmora {

// Nothing here may call relayout: layoutItems is pure virtual at this point, so the first layout
// waits for a resize or for replaceItems.
ShootingSessionScrollArea::ShootingSessionScrollArea(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // One focus target for the whole list or grid, taken by the keyboard and by background clicks only
  // where the list says so.
  setFocusPolicy(Qt::TabFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(24);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  attachShootingSessionAccessibility(this);
}

// Until relayout has run, placed_ still indexes the old items and must not be read. The
// accessibility note comes last, so that whoever asks for row rectangles then gets the new ones.
void ShootingSessionScrollArea::replaceItems(std::vector<ShootingSessionRowItem> items) {
  items_ = std::move(items);
  relayout();
  noteShootingSessionRowsChanged(this);
}

void ShootingSessionScrollArea::relayout() {
  placed_.clear();
  contentHeight_ = layoutItems(viewport()->width());
  const int page = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(page);
  // The largest value is the part of the content that does not fit: a height of 1000.4 with a page
  // of 600 gives 1001 - 600 = 401, and content shorter than the page gives 0. A scroll position
  // beyond the new range is clamped by the bar.
  bar->setRange(0, std::max(0, static_cast<int>(std::ceil(contentHeight_)) - page));
  // A row scrolled out of view still has a rectangle; an empty one means that the row is no longer
  // placed.
  if (hovered_ && rowRect(*hovered_).isEmpty()) hovered_.reset();
  viewport()->update();
}

QPointF ShootingSessionScrollArea::contentOffset() const {
  return {0, static_cast<double>(verticalScrollBar()->value())};
}

QRect ShootingSessionScrollArea::rowRect(const UUID& id) const {
  for (const Placed& placed : placed_) {
    if (items_[placed.item].row.id == id) return placed.frame.translated(-contentOffset()).toAlignedRect();
  }
  return {};
}

QRect ShootingSessionScrollArea::actionsRect(const UUID& id) const {
  for (const Placed& placed : placed_) {
    if (items_[placed.item].row.id == id)
      return itemActionsRect(placed.frame).translated(-contentOffset()).toAlignedRect();
  }
  return {};
}

// Moves by the least that shows the row, and not at all if it is in view. With a viewport of 600
// scrolled to 100, a row from 650 to 722 ends below 700, so the value becomes 722 - 600 = 122.
void ShootingSessionScrollArea::scrollToRow(const UUID& id) {
  for (const Placed& placed : placed_) {
    if (items_[placed.item].row.id != id) continue;
    QScrollBar* bar = verticalScrollBar();
    const int top = static_cast<int>(placed.frame.top());
    const int bottom = static_cast<int>(std::ceil(placed.frame.bottom()));
    if (top < bar->value()) {
      bar->setValue(top);
    } else if (bottom > bar->value() + viewport()->height()) {
      bar->setValue(bottom - viewport()->height());
    }
    return;
  }
}

void ShootingSessionScrollArea::activateRow(const UUID& id) {
  for (const ShootingSessionRowItem& item : items_) {
    if (item.row.id != id) continue;
    // A copy, because select may lead to replaceItems, which would destroy the item before open is
    // called.
    const ShootingsOverviewRow row = item.row;
    if (callbacks_.select) callbacks_.select(row);
    if (callbacks_.open) callbacks_.open(row);
    return;
  }
}

void ShootingSessionScrollArea::showRowMenu(const UUID& id) {
  for (const Placed& placed : placed_) {
    if (items_[placed.item].row.id != id) continue;
    scrollToRow(id);
    const ShootingsOverviewRow row = items_[placed.item].row;
    // Read after the scrolling, since the rectangle depends on the scroll bar's value.
    const QRect actions = actionsRect(id);
    if (callbacks_.menu) callbacks_.menu(row, viewport()->mapToGlobal(actions.bottomLeft() + QPoint(0, 2)));
    return;
  }
}

QString ShootingSessionScrollArea::accessibleDescription(const ShootingSessionRowItem& item) const {
  QStringList parts;
  for (const QString& part : {item.pillText, item.metadata, item.kind, item.counts}) {
    if (!part.isEmpty()) parts.push_back(part);
  }
  return parts.join(", ");
}

// The result indexes placed_, not items_. Points on headers or in gaps give none.
std::optional<std::size_t> ShootingSessionScrollArea::placedAt(const QPointF& viewportPoint) const {
  const QPointF point = viewportPoint + contentOffset();
  for (std::size_t i = 0; i < placed_.size(); ++i) {
    if (placed_[i].frame.contains(point)) return i;
  }
  return std::nullopt;
}

void ShootingSessionScrollArea::paintDecorations(QPainter&, const QRectF&) {}

void ShootingSessionScrollArea::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPointF offset = contentOffset();
  const QRectF visible(offset, QSizeF(viewport()->size()));
  // From here on items and decorations paint in content coordinates.
  painter.translate(-offset);
  paintDecorations(painter, visible);
  for (const Placed& placed : placed_) {
    if (!placed.frame.intersects(visible)) continue;
    const ShootingSessionRowItem& item = items_[placed.item];
    paintItem(painter, placed.frame, item, hovered_ == item.row.id);
  }
  if (hasFocus()) {
    // The focus ring of the whole list, as one focus target.
    QColor ring = palette().color(QPalette::Highlight);
    ring.setAlphaF(0.45f);
    // The ring belongs to the viewport and must not scroll. Its inset of 1 leaves room for half of
    // the 1.5 pen, 0.75, on the outer side.
    painter.resetTransform();
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
  }
}

void ShootingSessionScrollArea::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void ShootingSessionScrollArea::scrollContentsBy(int, int) {
  viewport()->update();
}

void ShootingSessionScrollArea::mousePressEvent(QMouseEvent* event) {
  const auto index = placedAt(event->position());
  if (!index) {
    if (event->button() == Qt::LeftButton) backgroundClicked();
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  // Other buttons do nothing on a row; the row menu of a right click comes through
  // contextMenuEvent.
  if (event->button() != Qt::LeftButton) return;
  const Placed placed = placed_[*index];
  const ShootingsOverviewRow row = items_[placed.item].row;
  const QRectF actions = itemActionsRect(placed.frame).translated(-contentOffset());
  if (actions.contains(event->position())) {
    if (callbacks_.menu)
      callbacks_.menu(row, viewport()->mapToGlobal(actions.bottomLeft().toPoint() + QPoint(0, 2)));
    return;
  }
  if (callbacks_.select) callbacks_.select(row);
}

// Qt delivers the first click as an ordinary press, so the row has been selected once before this
// runs. The actions button is left out, as its press has asked for the menu.
void ShootingSessionScrollArea::mouseDoubleClickEvent(QMouseEvent* event) {
  const auto index = placedAt(event->position());
  if (!index || event->button() != Qt::LeftButton) return;
  const Placed placed = placed_[*index];
  if (itemActionsRect(placed.frame).translated(-contentOffset()).contains(event->position())) return;
  // The modifier state of the keyboard now, as the click rules read it.
  const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers() | event->modifiers();
  if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) return;
  const ShootingsOverviewRow row = items_[placed.item].row;
  if (callbacks_.select) callbacks_.select(row);
  if (callbacks_.open) callbacks_.open(row);
}

void ShootingSessionScrollArea::mouseMoveEvent(QMouseEvent* event) {
  const auto index = placedAt(event->position());
  setHovered(index ? std::optional(items_[placed_[*index].item].row.id) : std::nullopt);
  QAbstractScrollArea::mouseMoveEvent(event);
}

void ShootingSessionScrollArea::leaveEvent(QEvent* event) {
  setHovered(std::nullopt);
  QAbstractScrollArea::leaveEvent(event);
}

void ShootingSessionScrollArea::contextMenuEvent(QContextMenuEvent* event) {
  const auto index = placedAt(QPointF(viewport()->mapFrom(this, event->pos())));
  if (!index || !callbacks_.menu) return;
  callbacks_.menu(items_[placed_[*index].item].row, event->globalPos());
}

void ShootingSessionScrollArea::changeEvent(QEvent* event) {
  // Row heights can depend on the font, so a repaint alone would leave the old frames in place.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) relayout();
  QAbstractScrollArea::changeEvent(event);
}

void ShootingSessionScrollArea::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void ShootingSessionScrollArea::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void ShootingSessionScrollArea::setHovered(std::optional<UUID> id) {
  // Mouse tracking sends a move for every small step; only a change of row is worth a repaint.
  if (hovered_ == id) return;
  hovered_ = id;
  viewport()->update();
}

}  // namespace kelmora
