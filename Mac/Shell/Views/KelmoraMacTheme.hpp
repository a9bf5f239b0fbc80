#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>

class QWidget;

namespace kelmora {

// A status colour with one value for light and one for dark appearance. It is resolved against a
// palette each time a view paints, so switching the desktop between light and dark recolours every use
// without rebuilding views. Value type; main thread (it reads palettes).
class AdaptiveColor {
 public:
  // 24-bit sRGB values written as 0xRRGGBB; alpha is always 1.
  constexpr AdaptiveColor(std::uint32_t light, std::uint32_t dark) : light_(light), dark_(dark) {}

  QColor resolved(const QPalette& palette) const;
  QColor light() const;
  QColor dark() const;

 private:
  std::uint32_t light_;
  std::uint32_t dark_;
};

// The application's small palette of status colours.
namespace KelmoraMacTheme {

const AdaptiveColor& live();
const AdaptiveColor& warning();
const AdaptiveColor& danger();

// Whether `palette` is a dark appearance: its window background is darker than its text. (Qt 6.4 has
// no colour-scheme hint, and desktop themes differ in how they announce dark mode; the palette is what
// every style paints with.)
bool isDark(const QPalette& palette);

}  // namespace KelmoraMacTheme

}  // namespace kelmora
