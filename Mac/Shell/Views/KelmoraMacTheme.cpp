/*
 * Holds the status colours as light and dark pairs and picks one of each pair by comparing the
 * palette's background with its text.
 */
#include "Mac/Shell/Views/KelmoraMacTheme.hpp"

namespace kelmora {

namespace {

// Splits the number into its bytes: 0x1A7F4B gives red 26, green 127 and blue 75.
QColor fromRgb(std::uint32_t rgb) {
  return QColor::fromRgb(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                         static_cast<int>(rgb & 0xFF));
}

}  // namespace

QColor AdaptiveColor::resolved(const QPalette& palette) const {
  return KelmoraMacTheme::isDark(palette) ? dark() : light();
}

QColor AdaptiveColor::light() const {
  return fromRgb(light_);
}

QColor AdaptiveColor::dark() const {
  return fromRgb(dark_);
}

namespace KelmoraMacTheme {

const AdaptiveColor& live() {
  // Static storage keeps the returned reference valid after the call.
  static constexpr AdaptiveColor color(0x1A7F4B, 0x3DDC97);
  return color;
}

const AdaptiveColor& warning() {
  static constexpr AdaptiveColor color(0xA86400, 0xFFB547);
  return color;
}

const AdaptiveColor& danger() {
  static constexpr AdaptiveColor color(0xC9282B, 0xFF5D61);
  return color;
}

bool isDark(const QPalette& palette) {
  // Equal lightness counts as light, because the comparison is strict.
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

}  // namespace KelmoraMacTheme

}  // namespace kelmora
