#pragma once

#include <QAbstractScrollArea>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

#include "Mac/Overview/Views/ShootingSessionRowItem.hpp"

namespace kelmora {

// What the overview's list and grid share: a self-painting scroll area over ready-made row items that
// paints only what is in view, tracks the hovered row and turns clicks into the row's actions. A click
// selects (the overview opens the shooting); a double click without Ctrl or Shift selects and opens; the
// actions button and the context menu ask for the row menu. Main thread.
class ShootingSessionScrollArea : public QAbstractScrollArea {
  Q_OBJECT

 public:
  struct Callbacks {
    std::function<void(const ShootingsOverviewRow&)> select;
    std::function<void(const ShootingsOverviewRow&)> open;
    // The row menu at a point of the screen.
    std::function<void(const ShootingsOverviewRow&, const QPoint& globalPosition)> menu;
  };

  explicit ShootingSessionScrollArea(QWidget* parent = nullptr);

  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
  const std::vector<ShootingSessionRowItem>& items() const { return items_; }
  // Where a row lies in the viewport's coordinates (scrolled), and its actions button; empty when the
  // row is not shown.
  QRect rowRect(const UUID& id) const;
  QRect actionsRect(const UUID& id) const;
  // Scrolls so that the row is in view.
  void scrollToRow(const UUID& id);
  // What a press of the row does (select, then open), and its row menu under its actions button, for
  // assistive tools; nothing for a row that is not listed.
  void activateRow(const UUID& id);
  void showRowMenu(const UUID& id);
  // The row's status, time and counts as one text, in the order the row shows them.
  virtual QString accessibleDescription(const ShootingSessionRowItem& item) const;
  double contentHeight() const { return contentHeight_; }

 protected:
  struct Placed {
    QRectF frame;  // in content coordinates
    std::size_t item = 0;
  };

  // Replaces the items, keeping the scroll position, and lays them out again.
  void replaceItems(std::vector<ShootingSessionRowItem> items);
  // Fills placed_ (and whatever else a subclass draws) for the viewport width; returns the content
  // height.
  virtual double layoutItems(double width) = 0;
  virtual void paintItem(QPainter& painter, const QRectF& frame, const ShootingSessionRowItem& item,
                         bool hovered) = 0;
  virtual QRectF itemActionsRect(const QRectF& frame) const = 0;
  // Paints what lies between the items (headers, dividers), in content coordinates.
  virtual void paintDecorations(QPainter& painter, const QRectF& visible);
  // A click that no row takes.
  virtual void backgroundClicked() {}

  void relayout();
  std::optional<std::size_t> placedAt(const QPointF& viewportPoint) const;
  QPointF contentOffset() const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  std::vector<ShootingSessionRowItem> items_;
  std::vector<Placed> placed_;

 private:
  void setHovered(std::optional<UUID> id);

  Callbacks callbacks_;
  double contentHeight_ = 0;
  std::optional<UUID> hovered_;
};

}  // namespace kelmora
