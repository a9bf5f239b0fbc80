#include "Mac/Foundation/Views/ShootingReviewMarkGlyph.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace kelmora {

namespace {

QPainterPath starPath(double size) {
  QPainterPath path;
  const double centreX = size / 2;
  const double centreY = size * 0.54;
  const double outer = size * 0.48;
  const double inner = outer * 0.42;
  for (int i = 0; i < 10; ++i) {
    const double radius = i % 2 == 0 ? outer : inner;
    const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const QPointF point(centreX + radius * std::cos(angle), centreY + radius * std::sin(angle));
    if (i == 0) {
      path.moveTo(point);
    } else {
      path.lineTo(point);
    }
  }
  path.closeSubpath();
  return path;
}

// A fist seen from the side with the thumb pointing down, and the cuff above it.
QPainterPath thumbPath(double s) {
  QPainterPath cuff;
  cuff.addRoundedRect(QRectF(s * 0.30, s * 0.04, s * 0.56, s * 0.14), s * 0.03, s * 0.03);
  QPainterPath fist;
  fist.addRoundedRect(QRectF(s * 0.22, s * 0.22, s * 0.64, s * 0.40), s * 0.10, s * 0.10);
  QPainterPath thumb;
  thumb.addRoundedRect(QRectF(s * 0.10, s * 0.44, s * 0.26, s * 0.52), s * 0.13, s * 0.13);
  return cuff.united(fist.united(thumb));
}

// The gaps between the folded fingers.
void drawFingerLines(QPainter& painter, double s) {
  for (double y : {0.32, 0.42, 0.52}) painter.drawLine(QPointF(s * 0.50, s * y), QPointF(s * 0.80, s * y));
}

QIcon drawnIcon(ShootingReviewMarkGlyph glyph, const QColor& color, int size) {
  QIcon icon;
  for (int scale : {1, 2}) {
    const int pixels = size * scale;
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = std::max(1.0, pixels / 14.0);
    const bool isStar = glyph == ShootingReviewMarkGlyph::star ||
                        glyph == ShootingReviewMarkGlyph::starFill ||
                        glyph == ShootingReviewMarkGlyph::starLeadingHalf;
    QPainterPath path = isStar ? starPath(pixels) : thumbPath(pixels);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
      case ShootingReviewMarkGlyph::starFill:
      case ShootingReviewMarkGlyph::thumbsDownFill:
        painter.setBrush(color);
        painter.drawPath(path);
        break;
      case ShootingReviewMarkGlyph::starLeadingHalf:
        painter.save();
        painter.setClipRect(QRectF(0, 0, pixels / 2.0, pixels));
        painter.fillPath(path, color);
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        break;
      case ShootingReviewMarkGlyph::star:
      case ShootingReviewMarkGlyph::thumbsDown:
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        break;
    }
    if (!isStar) {
      QColor gap = glyph == ShootingReviewMarkGlyph::thumbsDownFill ? QColor(0, 0, 0, 90) : color;
      painter.setPen(QPen(gap, std::max(1.0, stroke * 0.8), Qt::SolidLine, Qt::RoundCap));
      drawFingerLines(painter, pixels);
    }
    painter.end();
    pixmap.setDevicePixelRatio(scale);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon shootingReviewMarkIcon(ShootingReviewMarkGlyph glyph, const QColor& color, int size) {
  // Every filmstrip cell paints its marks from these icons, and stroking the paths again for each cell
  // of each repaint cost more than the rest of the strip's paint. Pixmaps belong to the GUI thread, as
  // does every caller, so the cache needs no lock; the few glyph, colour and size triples stay bounded.
  static std::map<std::tuple<int, QRgb, int>, QIcon> drawn;
  const auto key = std::make_tuple(static_cast<int>(glyph), color.rgba(), size);
  if (const auto it = drawn.find(key); it != drawn.end()) return it->second;
  if (drawn.size() >= 256) drawn.clear();
  return drawn.emplace(key, drawnIcon(glyph, color, size)).first->second;
}

}  // namespace kelmora
