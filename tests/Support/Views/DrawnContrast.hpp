#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

// Header-only (needs QtGui): the contrast of a text as it is drawn, measured in a photograph of the
// window or of a widget, so that whatever lies behind the text (a card, a disabled row, a plate, a photo)
// is counted.
namespace kelmora::test {

// The relative luminance of an sRGB colour, as WCAG defines it.
inline double relativeLuminance(QRgb colour) {
  const auto channel = [](int value) {
    const double s = value / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

// The WCAG contrast ratio inside `area` of `shot`: the ground is the most common colour there, the text
// the colour there farthest from it in luminance (the stems of the glyphs, where antialiasing leaves the
// text's own colour).
inline double drawnContrast(const QImage& shot, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect inside = area.intersected(shot.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[shot.pixel(x, y) | 0xff000000u];
  }
  if (counts.empty()) return 1.0;
  const QRgb ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                        return a.second < b.second;
                      })->first;
  const double g = relativeLuminance(ground);
  double text = g;
  for (const auto& entry : counts) {
    const double l = relativeLuminance(entry.first);
    if (std::abs(l - g) > std::abs(text - g)) text = l;
  }
  return (std::max(g, text) + 0.05) / (std::min(g, text) + 0.05);
}

// The contrast inside a grab of one widget, less a 4-pixel border (its frame or focus ring).
inline double drawnContrast(const QImage& grab) {
  return drawnContrast(grab, grab.rect().adjusted(4, 4, -4, -4));
}

// The contrast of `widget`'s text as `window` shows it (grab the window once and pass the photograph).
inline double drawnContrast(const QImage& windowShot, const QWidget& window, const QWidget& widget) {
  const qreal ratio = windowShot.devicePixelRatio();
  const QRect at(widget.mapTo(&window, QPoint(0, 0)), widget.size());
  return drawnContrast(windowShot, QRect((at.topLeft() * ratio), at.size() * ratio));
}

}  // namespace kelmora::test
