#include "Mac/Receive/Views/ReceiveWidgets.hpp"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include "Mac/Foundation/L.hpp"

namespace kelmora::ReceiveWidgets {

QString catalogText(std::string_view key) {
  return qtext(L::text(key));
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

void styleFont(QLabel* label, qreal factor, bool semibold) {
  QFont font = label->font();
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
  font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
  label->setFont(font);
}

QColor secondaryColor(const QPalette& palette) {
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(0.62);
  return color;
}

void makeSecondary(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, secondaryColor(palette));
  label->setPalette(palette);
}

QColor connectedColor() {
  return {0x28, 0xcd, 0x41};
}

QColor pairingColor() {
  return {0xff, 0x95, 0x00};
}

QPixmap standardPixmap(const QWidget* widget, QStyle::StandardPixmap which, int size) {
  QStyle* style = widget->style();
  const qreal ratio = widget->devicePixelRatioF();
  const QString key = QStringLiteral("kelmora.standard.%1.%2.%3.%4")
                          .arg(style->name())
                          .arg(static_cast<int>(which))
                          .arg(size)
                          .arg(ratio);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = style->standardIcon(which, nullptr, widget).pixmap(QSize(size, size), ratio);
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QColor idleColor(const QPalette& palette) {
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(0.62 * 0.45);
  return color;
}

Dot::Dot(int diameter, QColor color, QWidget* parent) : QWidget(parent), diameter_(diameter), color_(color) {
  setFixedSize(diameter, diameter);
  setAccessibleName({});
}

void Dot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  painter.drawEllipse(rect());
}

DashboardCard::DashboardCard(QWidget* parent, bool highlighted) : QFrame(parent), highlighted_(highlighted) {
  setObjectName("dashboardCard");
}

void DashboardCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal width = highlighted_ ? 1.5 : 1.0;
  QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
  QPainterPath path;
  path.addRoundedRect(box, 10, 10);
  painter.fillPath(path, palette().color(QPalette::Base));
  QColor edge = highlighted_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid);
  if (highlighted_) edge.setAlphaF(0.55);
  painter.setPen(QPen(edge, width));
  painter.drawPath(path);
}

DisclosureChevron::DisclosureChevron(bool open, QWidget* parent) : QWidget(parent), open_(open) {
  setFixedSize(12, 16);
}

void DisclosureChevron::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(secondaryColor(palette()), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPointF c(width() / 2.0, height() / 2.0);
  if (open_) {
    painter.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
  } else {
    painter.drawPolyline(QPolygonF({c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)}));
  }
}

}  // namespace kelmora::ReceiveWidgets
