/*
 * Draws the chrome's symbols with QPainter on a grid of 16 by 16 units and keeps the finished
 * icons. icon() turns away names that canDraw() does not know, then looks in a static map, and
 * only on a miss paints the symbol at two pixel ratios through draw(). The map has no lock, so
 * calls must stay on one thread.
 */
#include "Mac/Filmstrip/Views/FilmstripChromeSymbols.hpp"

#include <QPainter>
#include <QPixmap>

#include <array>
#include <map>
#include <string>
#include <tuple>

namespace kelmora {

namespace FilmstripChromeSymbols {

namespace {

// Must stay in step with draw(): a name listed here without a branch there would show just the
// empty frame.
constexpr std::array<std::string_view, 6> kNames{
    "rectangle.leftthird.inset.filled",
    "rectangle.lefthalf.inset.filled",
    "rectangle.bottomthird.inset.filled",
    "rectangle.split.1x2",
    "square.grid.2x2",
    "rectangle.grid.1x2",
};

void draw(QPainter& painter, std::string_view name, const QColor& color, bool semibold) {
  const double pen = semibold ? 1.6 : 1.2;
  painter.setPen(QPen(color, pen));
  painter.setBrush(Qt::NoBrush);
  if (name == "square.grid.2x2") {
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 2; ++column) {
        // Four outlined squares of 5 units, 1.5 apart: the second column starts at 2 + 6.5 = 8.5
        // and ends at 13.5.
        painter.drawRoundedRect(QRectF(2 + column * 6.5, 2 + row * 6.5, 5, 5), 1, 1);
      }
    }
    return;
  }
  if (name == "rectangle.grid.1x2") {
    painter.drawRoundedRect(QRectF(2, 2.5, 12, 4.5), 1, 1);
    painter.drawRoundedRect(QRectF(2, 9, 12, 4.5), 1, 1);
    return;
  }
  // The remaining symbols share this outlined frame and differ in what is put inside it.
  const QRectF frame(1.5, 3, 13, 10);
  painter.drawRoundedRect(frame, 2, 2);
  // The inset is filled without a stroke, so its size does not change with the pen width.
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  if (name == "rectangle.leftthird.inset.filled") {
    painter.drawRoundedRect(QRectF(3, 4.5, 3.5, 7), 1, 1);
  } else if (name == "rectangle.lefthalf.inset.filled") {
    painter.drawRoundedRect(QRectF(3, 4.5, 5, 7), 1, 1);
  } else if (name == "rectangle.bottomthird.inset.filled") {
    painter.drawRoundedRect(QRectF(3, 8.5, 10, 3), 1, 1);
  } else if (name == "rectangle.split.1x2") {
    // The pen was switched off for the insets and is needed again for the line, which halves the
    // frame at y = 8, midway between 3 and 13.
    painter.setPen(QPen(color, pen));
    painter.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
  }
}

}  // namespace

bool canDraw(std::string_view symbolName) {
  for (const auto name : kNames) {
    if (name == symbolName) return true;
  }
  return false;
}

QIcon icon(std::string_view symbolName, const QColor& color, bool semibold) {
  if (!canDraw(symbolName)) return {};
  // The chrome asks again on every change of the model; the same icon keeps its cache key, so a button
  // can tell that it need not repaint. A handful of names in a handful of colours.
  static std::map<std::tuple<std::string, QRgb, bool>, QIcon> drawn;
  // The name is copied into the key, since the caller's string_view need not outlive the call.
  auto key = std::make_tuple(std::string(symbolName), color.rgba(), semibold);
  if (const auto it = drawn.find(key); it != drawn.end()) return it->second;
  QIcon result;
  for (const double ratio : {1.0, 2.0}) {
    // At ratio 2 the pixmap has 32 by 32 pixels, but with the device pixel ratio set the painter
    // still works in 16 units, so draw() needs no scaling.
    QPixmap pixmap(static_cast<int>(16 * ratio), static_cast<int>(16 * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, symbolName, color, semibold);
    // Painting has to end before the pixmap is shared with the icon.
    painter.end();
    result.addPixmap(pixmap);
  }
  drawn.emplace(std::move(key), result);
  return result;
}

}  // namespace FilmstripChromeSymbols

}  // namespace kelmora
