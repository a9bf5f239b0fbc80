/*
 * Sizes and paints a two-line field from four stored values: title, value, emphasis and chevron.
 * Size hints, elision and painting all derive their measurements from the same two fonts and
 * padding constants, so a change to one calculation must be matched in the others or text will be
 * cut or overlap the chevron. New content triggers both a new layout pass and a repaint, while
 * painting itself only reads state.
 */
#include "Mac/Foundation/Views/ShootingCompactFieldChrome.hpp"

#include <QPainter>
#include <QPainterPath>

namespace kelmora {

namespace {

constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 4;
constexpr int kChevronGap = 4;
const QString kChevron = QStringLiteral("\u25BE");

}  // namespace

ShootingCompactFieldChrome::ShootingCompactFieldChrome(const QString& title, const QString& value,
                                                       bool emphasized, bool showsChevron, QWidget* parent)
    : QToolButton(parent),
      title_(title),
      value_(value),
      emphasized_(emphasized),
      showsChevron_(showsChevron) {
  // With a menu attached, a press anywhere on the button opens it at once; the default mode would
  // wait for a long press.
  setPopupMode(QToolButton::InstantPopup);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(title);
  setAccessibleDescription(value);
}

void ShootingCompactFieldChrome::setContent(const QString& title, const QString& value, bool emphasized,
                                            bool showsChevron) {
  title_ = title;
  value_ = value;
  emphasized_ = emphasized;
  showsChevron_ = showsChevron;
  setAccessibleName(title);
  setAccessibleDescription(value);
  // The size hint depends on the texts and the chevron, so the layout must ask again; a repaint
  // alone would keep the old width.
  updateGeometry();
  update();
}

QFont ShootingCompactFieldChrome::titleFont() const {
  QFont caption2 = font();
  // Scales with the widget's font but stops at a readable floor: 12 points give 9, while 8 points
  // would give 6 and are raised to 6.5.
  caption2.setPointSizeF(std::max(6.5, caption2.pointSizeF() * 0.75));
  return caption2;
}

QFont ShootingCompactFieldChrome::valueFont() const {
  QFont caption = font();
  caption.setPointSizeF(std::max(7.0, caption.pointSizeF() * 0.9));
  caption.setWeight(QFont::DemiBold);
  return caption;
}

int ShootingCompactFieldChrome::valueRoom(int width) const {
  int room = width - 2 * kHorizontalPadding;
  // The chevron is measured in the title font because it is painted in that font. At width 110 the
  // value has 94 pixels, less the 4-pixel gap and the chevron's own width.
  if (showsChevron_) room -= kChevronGap + QFontMetrics(titleFont()).horizontalAdvance(kChevron);
  // A very narrow field would give a negative width, so the room stops at zero.
  return std::max(0, room);
}

QString ShootingCompactFieldChrome::shownValue() const {
  return QFontMetrics(valueFont()).elidedText(value_, Qt::ElideRight, valueRoom(width()));
}

QSize ShootingCompactFieldChrome::sizeHint() const {
  const QFontMetrics title(titleFont());
  const QFontMetrics value(valueFont());
  int valueWidth = value.horizontalAdvance(value_);
  if (showsChevron_) valueWidth += kChevronGap + title.horizontalAdvance(kChevron);
  // The chevron shares the value's line, so it widens only that line; the wider of the two lines
  // decides.
  const int width = std::max(title.horizontalAdvance(title_), valueWidth) + 2 * kHorizontalPadding;
  const int height = title.height() + 2 + value.height() + 2 * kVerticalPadding;
  return {std::max(minimumWidth, width), std::max(minimumHeight, height)};
}

QSize ShootingCompactFieldChrome::minimumSizeHint() const {
  // The width ignores the texts, so a layout may squeeze the field to 110 and let them elide; the
  // height never drops below both lines.
  return {minimumWidth, std::max(minimumHeight, sizeHint().height())};
}

void ShootingCompactFieldChrome::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = palette().color(QPalette::Highlight);
  const QColor primary = palette().color(QPalette::WindowText);
  QColor secondary = primary;
  secondary.setAlphaF(0.6);
  QColor fill = emphasized_ ? accent : palette().color(QPalette::Window);
  fill.setAlphaF(emphasized_ ? 0.12 : 0.95);
  QColor border = emphasized_ ? accent : primary;
  border.setAlphaF(emphasized_ ? 0.35 : 0.1);
  // The stroke lies inside the box's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(border, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.setBrush(fill);
  painter.drawRoundedRect(box, 7, 7);
  // The pressed tint goes over the fill but before the texts, which therefore keep their colours.
  if (isDown()) {
    QColor pressed = primary;
    pressed.setAlphaF(0.06);
    painter.fillPath(
        [&] {
          QPainterPath path;
          path.addRoundedRect(box, 7, 7);
          return path;
        }(),
        pressed);
  }

  const QFont titleFont = this->titleFont();
  const QFont valueFont = this->valueFont();
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics valueMetrics(valueFont);
  const int contentHeight = titleMetrics.height() + 2 + valueMetrics.height();
  // Centres both lines with their 2-pixel gap: 28 pixels of content in a 36-pixel box start at 4.
  const int top = (height() - contentHeight) / 2;
  const int left = kHorizontalPadding;
  const int room = width() - 2 * kHorizontalPadding;
  painter.setFont(titleFont);
  painter.setPen(secondary);
  painter.drawText(QRect(left, top, room, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(title_, Qt::ElideRight, room));
  const int valueTop = top + titleMetrics.height() + 2;
  painter.setFont(valueFont);
  painter.setPen(primary);
  painter.drawText(QRect(left, valueTop, valueRoom(width()), valueMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, shownValue());
  if (showsChevron_) {
    painter.setFont(titleFont);
    painter.setPen(secondary);
    const int chevronWidth = titleMetrics.horizontalAdvance(kChevron);
    // Fills the strip at the right edge that valueRoom() left free, on the value's line.
    painter.drawText(
        QRect(width() - kHorizontalPadding - chevronWidth, valueTop, chevronWidth, valueMetrics.height()),
        Qt::AlignCenter, kChevron);
  }
}

}  // namespace kelmora
