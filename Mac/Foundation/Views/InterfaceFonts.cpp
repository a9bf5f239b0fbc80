#include "Mac/Foundation/Views/InterfaceFonts.hpp"

namespace kelmora::InterfaceFonts {

namespace {

QFont scaled(const QFont& body, double points, bool semibold = false) {
  QFont font = body;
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

}  // namespace kelmora::InterfaceFonts
