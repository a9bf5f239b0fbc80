/*
 * Lays out and paints the overview's rows grouped by day. The sections are flattened into the base
 * class's one run of items, while their sizes and titles stay here in two parallel vectors; layout
 * and accessible descriptions count through the sizes to find which day an item belongs to. Layout
 * also records the header and divider frames, which painting then only reads.
 */
#include "Mac/Overview/Views/ShootingSessionList.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Mac/Overview/Views/ShootingSessionRow.hpp"
#include "Mac/Overview/Views/ShootingsOverviewStyle.hpp"

namespace kelmora {

namespace {

constexpr double kSectionSpacing = 22;
constexpr double kHeaderInset = 12;
constexpr double kHeaderBottom = 6;
constexpr double kDividerInset = 12;
constexpr double kBottomPadding = 24;
// Room above the first header for the list's focus ring.
constexpr double kTopPadding = 6;

}  // namespace

ShootingSessionList::ShootingSessionList(QWidget* parent) : ShootingSessionScrollArea(parent) {
  setObjectName("shootingSessionList");
  setAccessibleName(QString::fromStdString(L::text("shooting.overview.layout.list")));
}

// The sizes must add up to the number of items, since layoutItems() numbers the rows by counting
// through them. Both vectors are filled before the items are handed over, so a layout that follows
// finds them matching.
void ShootingSessionList::setSections(std::vector<Section> sections) {
  std::vector<ShootingSessionRowItem> items;
  sectionSizes_.clear();
  titles_.clear();
  for (Section& section : sections) {
    sectionSizes_.push_back(section.rows.size());
    titles_.push_back(section.title);
    for (ShootingSessionRowItem& row : section.rows) items.push_back(std::move(row));
  }
  replaceItems(std::move(items));
}

QString ShootingSessionList::accessibleDescription(const ShootingSessionRowItem& item) const {
  const QString rest = ShootingSessionScrollArea::accessibleDescription(item);
  // The day is found from the item's address, so only a reference into items_ gets one; a copy is
  // described without its day.
  if (items_.empty() || &item < items_.data() || &item >= items_.data() + items_.size()) return rest;
  auto index = static_cast<std::size_t>(&item - items_.data());
  for (std::size_t section = 0; section < sectionSizes_.size(); ++section) {
    // With sections of 3 and 2 rows, index 4 passes the first section, becomes 1 and falls into
    // the second.
    if (index < sectionSizes_[section]) return titles_[section] + ", " + rest;
    index -= sectionSizes_[section];
  }
  return rest;
}

std::vector<QString> ShootingSessionList::headers() const {
  return titles_;
}

double ShootingSessionList::layoutItems(double width) {
  headers_.clear();
  dividers_.clear();
  const QFont header = InterfaceFonts::subheadline(font());
  const double headerHeight = QFontMetricsF(header).height() + kHeaderBottom;
  const double rowHeight = ShootingSessionRow::listHeight(font());
  double y = kTopPadding;
  // Runs on across the sections, as placed_ refers to positions in the flattened items.
  std::size_t item = 0;
  for (std::size_t s = 0; s < sectionSizes_.size(); ++s) {
    if (s > 0) y += kSectionSpacing;
    headers_.push_back({QRectF(0, y, width, headerHeight), titles_[s]});
    y += headerHeight;
    for (std::size_t r = 0; r < sectionSizes_[s]; ++r, ++item) {
      placed_.push_back({QRectF(0, y, width, rowHeight), item});
      y += rowHeight;
      // No divider follows a day's last row, so a day of three rows is three row heights plus 2
      // points tall.
      if (r + 1 < sectionSizes_[s]) {
        // The clamp keeps the width from going negative in a view narrower than the indent.
        dividers_.push_back(QRectF(kDividerInset, y, std::max(0.0, width - kDividerInset), 1));
        y += 1;
      }
    }
  }
  return y + kBottomPadding;
}

void ShootingSessionList::paintItem(QPainter& painter, const QRectF& frame,
                                    const ShootingSessionRowItem& item, bool hovered) {
  ShootingSessionRow::paintList(painter, frame, item, hovered, palette(), font());
}

QRectF ShootingSessionList::itemActionsRect(const QRectF& frame) const {
  return ShootingSessionRow::listActionsRect(frame);
}

void ShootingSessionList::backgroundClicked() {
  setFocus(Qt::MouseFocusReason);
}

void ShootingSessionList::paintDecorations(QPainter& painter, const QRectF& visible) {
  QFont header = InterfaceFonts::subheadline(font());
  header.setWeight(QFont::DemiBold);
  painter.setFont(header);
  painter.setPen(ShootingsOverviewStyle::secondary(palette()));
  for (const Header& h : headers_) {
    if (!h.frame.intersects(visible)) continue;
    // The strip below the text, counted in the header's height by layoutItems(), stays free as the
    // gap to the first row.
    const QRectF text = h.frame.adjusted(kHeaderInset, 0, -kHeaderInset, -kHeaderBottom);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(header).elidedText(h.title, Qt::ElideRight, text.width()));
  }
  for (const QRectF& divider : dividers_) {
    if (divider.intersects(visible)) painter.fillRect(divider, ShootingsOverviewStyle::separator(palette()));
  }
}

}  // namespace kelmora
