/*
 * Derives the overview's colours from the palette passed in and keeps no state: the accents choose
 * between two fixed values through isDark, and the text shades are the window text colour at a
 * fixed opacity.
 */
#include "Mac/Overview/Views/ShootingsOverviewStyle.hpp"

namespace kelmora::ShootingsOverviewStyle {

namespace {

QColor withAlpha(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

}  // namespace

// Compares the palette's own colours: window 0.1 against text 0.9 is dark, and equal lightness
// counts as light.
bool isDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

QColor live(const QPalette& palette) {
  return QColor::fromRgb(isDark(palette) ? 0x3DDC97 : 0x1A7F4B);
}

QColor warning(const QPalette& palette) {
  return QColor::fromRgb(isDark(palette) ? 0xFFB547 : 0xA86400);
}

QColor label(const QPalette& palette, double opacity) {
  return withAlpha(palette.color(QPalette::WindowText), opacity);
}

QColor secondary(const QPalette& palette) {
  return label(palette, 0.62);
}

QColor tertiary(const QPalette& palette) {
  return label(palette, 0.42);
}

QColor separator(const QPalette& palette) {
  return label(palette, 0.14);
}

}  // namespace kelmora::ShootingsOverviewStyle
