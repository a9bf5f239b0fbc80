#pragma once

#include <vector>

#include "Mac/Overview/Views/ShootingSessionScrollArea.hpp"

namespace kelmora {

// The overview's grid: the rows of every shown day as one run of cards without headers, as many columns
// as fit (each 230 to 340 points wide, 14 apart), 14 points between grid rows. Only the cards in view
// are painted. Main thread.
class ShootingSessionGrid : public ShootingSessionScrollArea {
  Q_OBJECT

 public:
  static constexpr double kMinColumn = 230;
  static constexpr double kMaxColumn = 340;
  static constexpr double kSpacing = 14;

  explicit ShootingSessionGrid(QWidget* parent = nullptr);

  void setRows(std::vector<ShootingSessionRowItem> ordered);
  int columns() const { return columns_; }
  // A card's status, date and time, and counts.
  QString accessibleDescription(const ShootingSessionRowItem& item) const override;

 protected:
  double layoutItems(double width) override;
  void paintItem(QPainter& painter, const QRectF& frame, const ShootingSessionRowItem& item,
                 bool hovered) override;
  QRectF itemActionsRect(const QRectF& frame) const override;

 private:
  int columns_ = 1;
};

}  // namespace kelmora
