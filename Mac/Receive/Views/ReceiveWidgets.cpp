/*
 * Supplies the texts, colours, cached images and small painted widgets the receive views are
 * assembled from. Labels are built in layers: plain text first, then font, then the dimmed colour.
 * Images pass through one table owned by the application, filled on first use. The card and
 * chevron take their colours from the palette at each paint, whereas a dot keeps the colour it was
 * made with.
 */
#include "Mac/Receive/Views/ReceiveWidgets.hpp"

#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "Mac/Foundation/L.hpp"

namespace kelmora::ReceiveWidgets {

QString catalogText(std::string_view key) {
  return qtext(L::text(key));
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Set before the text, so that the text is never examined for markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

void styleFont(QLabel* label, qreal factor, bool semibold) {
  QFont font = label->font();
  // A font sized in pixels reports a point size of -1 and keeps its size; only the weight changes.
  // The factor applies to the current size, so calling twice with 1.1 gives 1.21.
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
  font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
  label->setFont(font);
}

QLabel* captionedLabel(const QString& text, QWidget* parent, qreal factor) {
  QLabel* label = plainLabel(text, parent);
  styleFont(label, factor, false);
  makeSecondary(label);
  return label;
}

// Uses the palette's current colour group, which suits painting; for a colour stored in a label,
// `makeSecondary` goes through the groups one by one.
QColor secondaryColor(const QPalette& palette) {
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(0.62);
  return color;
}

void makeSecondary(QLabel* label) {
  // Each colour group from its own text colour: a label made inside a disabled parent (the window's
  // section area while another section is shown) reads the disabled grey as its current colour, and
  // that grey set for every group stayed on the page, faint, once the parent was enabled again.
  QPalette palette = label->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    QColor color = palette.color(group, QPalette::WindowText);
    // The alpha is set, not multiplied, so a second call leaves it at 0.62.
    color.setAlphaF(0.62);
    palette.setColor(group, QPalette::WindowText, color);
  }
  label->setPalette(palette);
}

QColor connectedColor() {
  return {0x28, 0xcd, 0x41};
}

QColor pairingColor() {
  return {0xff, 0x95, 0x00};
}

namespace {

// Pixmaps kept for the application's life (and no longer: a pixmap may not outlive the application).
// Not the shared pixmap cache, from which the style's own pixmaps push these out within a pane switch.
class KeptPixmaps final : public QObject {
 public:
  using QObject::QObject;
  QHash<QString, QPixmap> pixmaps;
};

// The holder is a child of the application and is deleted with it; the QPointer then turns null,
// so a later application gets a new holder instead of a dangling one.
KeptPixmaps* keptPixmaps() {
  static QPointer<KeptPixmaps> kept;
  if (kept == nullptr) kept = new KeptPixmaps(QCoreApplication::instance());
  return kept;
}

}  // namespace

// `make` runs only when the key is absent and entries are not replaced, so the key must name
// everything the image depends on.
QPixmap keptPixmap(const QString& key, const std::function<QPixmap()>& make) {
  auto& pixmaps = keptPixmaps()->pixmaps;
  if (auto found = pixmaps.constFind(key); found != pixmaps.cend()) return *found;
  QPixmap pixmap = make();
  pixmaps.insert(key, pixmap);
  return pixmap;
}

QPixmap standardPixmap(const QWidget* widget, QStyle::StandardPixmap which, int size) {
  QStyle* style = widget->style();
  const qreal ratio = widget->devicePixelRatioF();
  // The pixel ratio is part of the key: size 16 at ratio 1 and at ratio 2 are separate entries, so
  // a sharper screen does not get the coarser image.
  const QString key = QStringLiteral("standard.%1.%2.%3.%4")
                          .arg(style->name())
                          .arg(static_cast<int>(which))
                          .arg(size)
                          .arg(ratio);
  return keptPixmap(
      key, [&] { return style->standardIcon(which, nullptr, widget).pixmap(QSize(size, size), ratio); });
}

QColor idleColor(const QPalette& palette) {
  QColor color = palette.color(QPalette::WindowText);
  // About 0.28, fainter than the secondary text.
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
  // The pen is centred on the path, so the box is inset by half its width to keep the edge from
  // being clipped: at 1.5 wide, a card 200 across is outlined from 0.75 to 199.25.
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

void DisclosureChevron::setOpen(bool open) {
  // A card calls this at each header refresh, mostly with the same value; that costs no repaint.
  if (open == open_) return;
  open_ = open;
  update();
}

void DisclosureChevron::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(secondaryColor(palette()), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Points are offsets from the centre, (6, 8) in the 12 × 16 box. Open runs (2, 6), (6, 10), (10,
  // 6), pointing down; closed runs (4, 4), (8, 8), (4, 12), pointing right.
  QPointF c(width() / 2.0, height() / 2.0);
  if (open_) {
    painter.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
  } else {
    painter.drawPolyline(QPolygonF({c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)}));
  }
}

}  // namespace kelmora::ReceiveWidgets
