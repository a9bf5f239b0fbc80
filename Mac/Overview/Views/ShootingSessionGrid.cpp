/*
 * Places the cards of the overview's grid row by row and leaves their painting and button geometry
 * to ShootingSessionRow. The column count and card width follow from the width handed to the
 * layout, the card height from the font.
 */
#include "Mac/Overview/Views/ShootingSessionGrid.hpp"

#include <cmath>

#include "Mac/Foundation/L.hpp"
#include "Mac/Overview/Views/ShootingSessionRow.hpp"

namespace kelmora {

namespace {

constexpr double kBottomPadding = 24;
// Room for the cards' shadows at the edges.
constexpr double kInset = 6;

}  // namespace

ShootingSessionGrid::ShootingSessionGrid(QWidget* parent) : ShootingSessionScrollArea(parent) {
  setObjectName("shootingSessionGrid");
  setAccessibleName(QString::fromStdString(L::text("shooting.overview.layout.grid")));
}

QString ShootingSessionGrid::accessibleDescription(const ShootingSessionRowItem& item) const {
  QStringList parts;
  // The date and the time are joined without a separator because cardDateLine() ends in one
  // whenever it is not empty.
  for (const QString& part : {item.pillText, item.cardDate + item.metadata, item.counts}) {
    if (!part.isEmpty()) parts.push_back(part);
  }
  return parts.join(", ");
}

void ShootingSessionGrid::setRows(std::vector<ShootingSessionRowItem> ordered) {
  replaceItems(std::move(ordered));
}

double ShootingSessionGrid::layoutItems(double width) {
  // A column takes its width plus one gap, and the last needs no gap, hence the added kSpacing. At
  // width 1000, usable is 988, 1002 / 244 gives 4 columns, and each is (988 - 42) / 4 = 236.5
  // wide. A width below the minimum still gives one column of 230.
  const double usable = std::max(kMinColumn, width - 2 * kInset);
  columns_ = std::max(1, static_cast<int>(std::floor((usable + kSpacing) / (kMinColumn + kSpacing))));
  // The cap leaves spare room on the right: usable 400 fits one column, which stays at 340.
  const double column = std::min(kMaxColumn, (usable - kSpacing * (columns_ - 1)) / columns_);
  const double height = ShootingSessionRow::cardHeight(font());
  double y = kInset;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const auto col = static_cast<int>(i % static_cast<std::size_t>(columns_));
    if (col == 0 && i > 0) y += height + kSpacing;
    placed_.push_back({QRectF(kInset + col * (column + kSpacing), y, column, height), i});
  }
  return (items_.empty() ? y : y + height) + kBottomPadding;
}

void ShootingSessionGrid::paintItem(QPainter& painter, const QRectF& frame,
                                    const ShootingSessionRowItem& item, bool hovered) {
  ShootingSessionRow::paintCard(painter, frame, item, hovered, palette(), font());
}

QRectF ShootingSessionGrid::itemActionsRect(const QRectF& frame) const {
  return ShootingSessionRow::cardActionsRect(frame, font());
}

}  // namespace kelmora
