#include "Mac/Overview/Views/ShootingsOverviewStyle.hpp"

namespace kelmora::ShootingsOverviewStyle {

namespace {

QFont scaled(const QFont& body, double points, bool semibold = false) {
  QFont font = body;
  font.setPointSizeF(body.pointSizeF() * points / 13.0);
  if (semibold) font.setWeight(QFont::DemiBold);
  return font;
}

QColor withAlpha(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

}  // namespace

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

QFont headline(const QFont& body) {
  return scaled(body, 13, true);
}
QFont callout(const QFont& body) {
  return scaled(body, 12);
}
QFont caption(const QFont& body) {
  return scaled(body, 10);
}
QFont subheadline(const QFont& body) {
  return scaled(body, 11);
}
QFont title2(const QFont& body) {
  return scaled(body, 17);
}
QFont title3(const QFont& body) {
  return scaled(body, 15);
}

}  // namespace kelmora::ShootingsOverviewStyle
