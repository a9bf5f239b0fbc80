#pragma once

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

// Header-only (needs QtGui): the WCAG contrast ratio of a text and what it is drawn on, measured from a
// grab. The ground is the most common colour inside a 4-pixel border (a button's face, a plate, or the
// photo where nothing else is drawn behind the text); the text is the colour there farthest from it in
// luminance.
namespace kelmora::test {

inline double drawnContrast(const QImage& image) {
  const auto luminance = [](QRgb c) {
    const auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
  };
  std::map<QRgb, int> counts;
  for (int y = 4; y < image.height() - 4; ++y) {
    for (int x = 4; x < image.width() - 4; ++x) ++counts[image.pixel(x, y) | 0xff000000u];
  }
  if (counts.empty()) return 1;
  const auto ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                        return a.second < b.second;
                      })->first;
  const double g = luminance(ground);
  double text = g;
  for (const auto& [colour, count] : counts) {
    if (std::abs(luminance(colour) - g) > std::abs(text - g)) text = luminance(colour);
  }
  return (std::max(g, text) + 0.05) / (std::min(g, text) + 0.05);
}

}  // namespace kelmora::test
