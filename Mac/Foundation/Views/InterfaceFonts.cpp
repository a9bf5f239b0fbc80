/*
 * Derives each text style from the widget's own body font by its ratio to a 13 pt body, so the
 * styles grow and shrink together with that font.
 */
#include "Mac/Foundation/Views/InterfaceFonts.hpp"

#include <QAbstractButton>
#include <QFontMetrics>

namespace kelmora::InterfaceFonts {

namespace {

QFont scaled(const QFont& body, double points, bool semibold = false) {
  QFont font = body;
  // A 13 pt body gives a 10 pt caption, a 26 pt body one of 20 pt.
  font.setPointSizeF(body.pointSizeF() * points / 13.0);
  if (semibold) font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace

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

// Scales the font the button has now, so call it once per button: a second call would take 11 pt
// down to about 9.3.
void makeSmallControl(QAbstractButton& button) {
  const QFont label = subheadline(button.font());
  button.setFont(label);
  const int side = QFontMetrics(label).height();
  button.setIconSize(QSize(side, side));
}

}  // namespace kelmora::InterfaceFonts
