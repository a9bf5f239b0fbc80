/*
 * Paints the fixed-size tiles of the device row: one for a device and a dashed one for adding
 * another. Both are plain buttons that hand their click to a callback given at construction and
 * draw themselves in paintEvent. A device tile has no setters, so a changed name or state needs a
 * new tile, while the palette is read again at each paint.
 */
#include "Mac/Receive/Views/ReceiveDeviceTile.hpp"

#include <QPainter>
#include <QPainterPath>

#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

namespace {

QFont scaled(QFont font, qreal factor, bool semibold) {
  // pointSizeF is -1 for a font sized in pixels; such a font keeps its size and changes only its
  // weight. At 10 points a factor of 0.85 gives 8.5.
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
  font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
  return font;
}

// A phone outline, as the "iphone" symbol.
void drawPhone(QPainter& painter, QRectF box, QColor color) {
  painter.setPen(QPen(color, 1.6));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box, 3, 3);
  painter.drawLine(QPointF(box.center().x() - 2.5, box.top() + 3),
                   QPointF(box.center().x() + 2.5, box.top() + 3));
}

}  // namespace

// The allowance flag counts only while pairing: (false, false, true) still gives the offline key.
// paintEvent picks the dot's colour in the same order, so a change of order here needs one there.
std::string ReceiveDeviceTile::statusKey(bool connected, bool pairing, bool awaitingAllowance) {
  if (connected) return "mac.device.connected";
  if (pairing && awaitingAllowance) return "mac.phones.awaiting_allowance";
  if (pairing) return "mac.phones.awaiting_code";
  return "mac.send_to_iphone.offline";
}

ReceiveDeviceTile::ReceiveDeviceTile(const std::string& name, bool selected, bool connected, bool pairing,
                                     bool awaitingAllowance, std::function<void()> onSelect, QWidget* parent)
    : QAbstractButton(parent),
      name_(qtext(name)),
      status_(catalogText(statusKey(connected, pairing, awaitingAllowance))),
      selected_(selected),
      connected_(connected),
      pairing_(pairing) {
  setObjectName("receiveDeviceTile");
  setFixedSize(196, 66);
  setCheckable(false);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(name_);
  setAccessibleDescription(status_);
  setToolTip(plainToolTip(name_));
  connect(this, &QAbstractButton::clicked, this, [onSelect = std::move(onSelect)] {
    if (onSelect) onSelect();
  });
}

void ReceiveDeviceTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  const QColor accent = pal.color(QPalette::Highlight);
  const qreal edge = selected_ ? 1.5 : 1.0;
  QPainterPath path;
  // The pen is centred on the path, so half its width is taken off each side: a 1.5 outline moves
  // in by 0.75 and is not cut at the widget's edge.
  path.addRoundedRect(QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), 8, 8);
  QColor fill = pal.color(QPalette::Base);
  if (selected_) {
    QColor tint = accent;
    tint.setAlphaF(0.05);
    // The base goes down first because the tint is only 5% opaque and would let the parent show
    // through.
    painter.fillPath(path, fill);
    fill = tint;
  }
  painter.fillPath(path, fill);
  painter.setPen(QPen(selected_ ? accent : pal.color(QPalette::Mid), edge));
  painter.drawPath(path);

  drawPhone(painter, QRectF(12 + 5, height() / 2.0 - 10, 12, 20), selected_ ? accent : secondaryColor(pal));
  const int textLeft = 12 + 22 + 10;
  const int textWidth = width() - textLeft - 12;
  QFont nameFont = scaled(font(), 1.0, true);
  QFontMetrics nameMetrics(nameFont);
  painter.setFont(nameFont);
  painter.setPen(pal.color(QPalette::WindowText));
  // Both lines are set around the middle, at 33: a name 16 high runs from 16 to 32, and the status
  // starts at 35.
  const int nameTop = height() / 2 - nameMetrics.height() - 1;
  painter.drawText(QRect(textLeft, nameTop, textWidth, nameMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(name_, Qt::ElideRight, textWidth));
  QFont statusFont = scaled(font(), 0.85, false);
  QFontMetrics statusMetrics(statusFont);
  const int statusTop = height() / 2 + 2;
  QColor dot = connected_ ? connectedColor() : pairing_ ? pairingColor() : idleColor(pal);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dot);
  painter.drawEllipse(QRectF(textLeft, statusTop + (statusMetrics.height() - 7) / 2.0, 7, 7));
  painter.setFont(statusFont);
  // The dot was drawn with no pen, which would leave the text undrawn too. The text starts 13 in,
  // past the 7 wide dot and a gap of 6, and so has 127 of the 140 left.
  painter.setPen(secondaryColor(pal));
  painter.drawText(QRect(textLeft + 13, statusTop, textWidth - 13, statusMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   statusMetrics.elidedText(status_, Qt::ElideRight, textWidth - 13));
}

AddDeviceTile::AddDeviceTile(std::function<void()> action, QWidget* parent) : QAbstractButton(parent) {
  setObjectName("addDeviceTile");
  setFixedSize(152, 66);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(catalogText("mac.phones.connect"));
  setText(catalogText("mac.devices.add"));
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

void AddDeviceTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  painter.fillPath(path, pal.color(QPalette::Base));
  QPen dashed(pal.color(QPalette::Mid), 1);
  // Dash lengths count in pen widths, here 1: 4 drawn, 3 left open.
  dashed.setDashPattern({4, 3});
  painter.setPen(dashed);
  painter.drawPath(path);
  const QColor secondary = secondaryColor(pal);
  painter.setPen(QPen(secondary, 2));
  // The plus is centred at a height of 24 with arms of 5, so it ends at 29, above the caption's
  // box that starts at 33.
  const QPointF plus(width() / 2.0, height() / 2.0 - 9);
  painter.drawLine(plus + QPointF(-5, 0), plus + QPointF(5, 0));
  painter.drawLine(plus + QPointF(0, -5), plus + QPointF(0, 5));
  QFont caption = scaled(font(), 0.85, false);
  painter.setFont(caption);
  painter.setPen(secondary);
  painter.drawText(QRect(4, height() / 2, width() - 8, height() / 2 - 4),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
}

}  // namespace kelmora
