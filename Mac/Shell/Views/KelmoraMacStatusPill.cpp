/*
 * Measures and paints a small status capsule. The size hints, the eliding and the painting share
 * captionFont() and leadingWidth(), and they must keep agreeing: if one used another font or
 * padding, the text would be cut or sit off its place.
 */
#include "Mac/Shell/Views/KelmoraMacStatusPill.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kelmora {

namespace {

// The caption size against the body size of the platform this design came from (10 pt to 13 pt).
constexpr double kCaptionScale = 10.0 / 13.0;
constexpr double kCapsuleOpacity = 0.14;

}  // namespace

KelmoraMacStatusPill::KelmoraMacStatusPill(QString text, AdaptiveColor color, bool showsDot, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(color), showsDot_(showsDot) {
  setAccessibleName(text_);
  // Maximum lets a layout make the pill narrower than its hint, where the text elides, but not
  // wider.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Derived from the widget's current font on each call, so a font change needs no cached value
// cleared. A 13 pt font gives 10 pt.
QFont KelmoraMacStatusPill::captionFont() const {
  QFont f = font();
  f.setPointSizeF(f.pointSizeF() * kCaptionScale);
  f.setWeight(QFont::DemiBold);
  return f;
}

// With the dot this is 8 + 7 + 5 = 20 pixels, without it 8.
int KelmoraMacStatusPill::leadingWidth() const {
  return horizontalPadding + (showsDot_ ? dotDiameter + spacing : 0);
}

QSize KelmoraMacStatusPill::sizeHint() const {
  const QFontMetrics metrics(captionFont());
  // The dot sets the height only when the font is lower than 7 pixels; a 13 pixel font gives 13 +
  // 6 = 19.
  const int height = std::max(metrics.height(), dotDiameter) + 2 * verticalPadding;
  // Rounded up from the exact advance: the whole-pixel advance can fall short of the width the eliding
  // measures, and the text would be cut at its own size.
  const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(captionFont()).horizontalAdvance(text_)));
  return {leadingWidth() + textWidth + horizontalPadding, height};
}

QSize KelmoraMacStatusPill::minimumSizeHint() const {
  const QFontMetrics metrics(captionFont());
  // Leaves room for the ellipsis alone, the least the eliding can show.
  return {leadingWidth() + metrics.horizontalAdvance(QStringLiteral("\u2026")) + horizontalPadding,
          sizeHint().height()};
}

QString KelmoraMacStatusPill::displayedText() const {
  const QFontMetricsF metrics(captionFont());
  // A pill 100 pixels wide with a dot leaves 100 - 20 - 8 = 72 for the text. The lower bound of 0
  // covers a pill narrower than its padding.
  const int available = std::max(0, width() - leadingWidth() - horizontalPadding);
  return metrics.elidedText(text_, Qt::ElideRight, available);
}

void KelmoraMacStatusPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = color_.resolved(palette());

  const QRectF bounds = QRectF(rect());
  QColor fill = color;
  // The opacity goes on a copy, so the dot and text below keep the full colour.
  fill.setAlphaF(kCapsuleOpacity);
  QPainterPath capsule;
  // A radius of half the height makes both ends half circles.
  capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
  painter.fillPath(capsule, fill);

  double x = horizontalPadding;
  if (showsDot_) {
    const double top = (bounds.height() - dotDiameter) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(x, top, dotDiameter, dotDiameter));
    x += dotDiameter + spacing;
  }
  painter.setPen(color);
  painter.setFont(captionFont());
  // Here x equals leadingWidth(), so this rectangle is as wide as the space displayedText() elides
  // to.
  const QRectF textRect(x, 0, std::max(0.0, bounds.width() - x - horizontalPadding), bounds.height());
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayedText());
}

void KelmoraMacStatusPill::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
    // A new font changes the size hint, so the layout has to ask for it again; a repaint alone
    // would keep the old size.
    updateGeometry();
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace kelmora
