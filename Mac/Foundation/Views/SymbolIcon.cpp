/*
 * Turns a symbol name into an icon by looking it up in a fixed table, then taking the desktop
 * theme's icon or building an engine that draws the shape itself. The engine keeps a shape and an
 * optional tint rather than pixels, and picks its colour at each paint. Shapes are described on a
 * 16 × 16 grid, so one drawing serves any icon size. The drawing helpers pass state through the
 * painter, which makes the order of pen, brush and draw calls matter.
 */
#include "Mac/Foundation/Views/SymbolIcon.hpp"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace kelmora {

namespace {

// A new shape needs a case in DrawnSymbolEngine::draw and an entry in kSymbols to be reachable by
// name.
enum class Shape {
  chevronBackward,
  play,
  stop,
  plus,
  saveDown,
  ellipsisCircle,
  camera,
  rectangleStack,
  photo,
  video,
  videoFill,
  livePhoto,
  photoOnRectangle,
  tag,
  folder,
};

struct Symbol {
  std::string_view name;
  Shape shape;
  const char* themeName;  // the freedesktop icon of the same meaning, or none
};

// The array size is written out, so it has to grow with the list. Entries with a null theme name
// are drawn by the engine whatever the theme offers.
constexpr std::array<Symbol, 15> kSymbols{{
    {"chevron.backward", Shape::chevronBackward, "go-previous"},
    {"play.fill", Shape::play, "media-playback-start"},
    {"stop.fill", Shape::stop, "media-playback-stop"},
    {"plus", Shape::plus, "list-add"},
    {"square.and.arrow.down", Shape::saveDown, "document-save"},
    {"ellipsis.circle", Shape::ellipsisCircle, "view-more"},
    {"camera.fill", Shape::camera, "camera-photo"},
    {"rectangle.stack", Shape::rectangleStack, nullptr},
    {"photo", Shape::photo, nullptr},
    {"video", Shape::video, nullptr},
    {"video.fill", Shape::videoFill, nullptr},
    {"livephoto", Shape::livePhoto, nullptr},
    {"photo.on.rectangle", Shape::photoOnRectangle, nullptr},
    {"tag", Shape::tag, nullptr},
    {"folder", Shape::folder, "folder"},
}};

// A framed landscape (sun and hill) inside `frame`, as the photo symbols show it.
void drawPicture(QPainter& painter, const QColor& color, const QRectF& frame) {
  // The frame is outlined with the pen and brush the caller has set. Afterwards the painter is
  // left without a pen and with a filled brush, so a caller's own outlines must come first.
  painter.drawRoundedRect(frame, 1.5, 1.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  // Sun and hill scale with the frame's width. A 13 wide frame gives a unit of 1 and a sun radius
  // of 1.2; an 11 wide one gives about 0.85 and 1.02.
  const double unit = frame.width() / 13.0;
  painter.drawEllipse(QPointF(frame.left() + 4 * unit, frame.top() + 3.2 * unit), 1.2 * unit, 1.2 * unit);
  painter.drawPolygon(QPolygonF({{frame.left() + 1 * unit, frame.bottom() - 1 * unit},
                                 {frame.left() + 5 * unit, frame.bottom() - 5.5 * unit},
                                 {frame.left() + 8 * unit, frame.bottom() - 3 * unit},
                                 {frame.left() + 9.5 * unit, frame.bottom() - 4.5 * unit},
                                 {frame.right() - 1 * unit, frame.bottom() - 1 * unit}}));
}

// The symbols below draw on the 16 × 16 grid, `line` being the pen of the outlines.
void drawEllipsisCircle(QPainter& painter, const QColor& color, QPen line) {
  // `line` is a copy, so thinning it does not reach the caller's pen.
  line.setWidthF(1.3);
  painter.setPen(line);
  painter.drawEllipse(QPointF(8, 8), 6.5, 6.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  // Centres 3.2 apart with radius 1.1 leave gaps of 1 between the dots, which span 3.8 to 12.2
  // inside the ring.
  for (double x : {4.9, 8.0, 11.1}) painter.drawEllipse(QPointF(x, 8), 1.1, 1.1);
}

void drawCamera(QPainter& painter, const QColor& color) {
  QPainterPath body;
  body.addRoundedRect(QRectF(1.5, 4.5, 13, 9), 2, 2);
  body.addRoundedRect(QRectF(5, 2.5, 6, 3), 1, 1);
  body = body.simplified();
  QPainterPath lens;
  lens.addEllipse(QPointF(8, 9), 2.6, 2.6);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  // The lens is cut out of the body instead of being painted over it, so whatever lies behind the
  // icon shows through.
  painter.drawPath(body.subtracted(lens));
}

void drawVideo(QPainter& painter, const QColor& color, QPen line, bool filled) {
  line.setWidthF(1.3);
  // The filled form has no pen and the outlined form no brush, so the same two shapes below serve
  // both.
  painter.setPen(filled ? QPen(Qt::NoPen) : line);
  painter.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
  painter.drawRoundedRect(QRectF(1.5, 4.5, 9, 7), 1.8, 1.8);
  // The wedge starts at 11, half a unit right of the body's edge at 10.5. Filled, that stays
  // visible as a gap; outlined, the 1.3 wide strokes reach 0.65 to either side and close it.
  painter.drawPolygon(QPolygonF({{11, 7.5}, {14.5, 5}, {14.5, 11}, {11, 8.5}}));
}

void drawLivePhoto(QPainter& painter, const QColor& color, QPen line) {
  line.setWidthF(1.1);
  painter.setPen(line);
  painter.drawEllipse(QPointF(8, 8), 4.2, 4.2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(QPointF(8, 8), 2, 2);
  // The dotted outer ring of a moving picture.
  for (int i = 0; i < 16; ++i) {
    // Steps of π/8 put 16 dots 22.5° apart; i = 4 lands at (8, 14.6), below the centre because y
    // grows downwards. With their radius the dots reach 7.25 from the centre, still within the
    // grid.
    const double angle = i * 3.14159265358979 / 8;
    painter.drawEllipse(QPointF(8 + 6.6 * std::cos(angle), 8 + 6.6 * std::sin(angle)), 0.65, 0.65);
  }
}

// Draws on a 16 × 16 grid scaled to the icon's rectangle, in the colour the palette gives the mode, so the
// drawing follows the light or dark appearance it is shown in.
class DrawnSymbolEngine : public QIconEngine {
 public:
  DrawnSymbolEngine(Shape shape, std::optional<QColor> tint) : shape_(shape), tint_(std::move(tint)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // Read at each paint and not stored, so a changed application palette shows the next time the
    // icon is painted.
    const QPalette palette = QGuiApplication::palette();
    QColor color =
        palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
    if (mode == QIcon::Selected) color = palette.color(QPalette::HighlightedText);
    // A tint wins over both the normal and the selected colour, but a disabled icon keeps the
    // palette's disabled colour so that it still looks disabled.
    if (tint_ && mode != QIcon::Disabled) color = *tint_;
    // The grid is fitted to the shorter side and centred: a 32 × 20 rectangle gives side 20, a
    // shift of 6 to the right and a scale of 1.25. The painter belongs to the caller, so save and
    // restore keep the shift and scale from leaking into its later drawing.
    const int side = std::min(rect.width(), rect.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
    painter->scale(side / 16.0, side / 16.0);
    draw(*painter, color);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    // A new pixmap's contents are undefined, and the drawing covers just part of it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  // QIcon may clone the engine when a copied icon is changed, so the tint has to travel with the
  // shape.
  QIconEngine* clone() const override { return new DrawnSymbolEngine(shape_, tint_); }
  QString key() const override { return QStringLiteral("kelmora.symbol"); }

 private:
  void draw(QPainter& painter, const QColor& color) const {
    // Every shape starts from this round 1.6 pen and an empty brush; cases that need a fill or a
    // thinner line set them before drawing.
    QPen line(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    switch (shape_) {
      case Shape::chevronBackward:
        painter.drawPolyline(QPolygonF({{10, 3}, {5, 8}, {10, 13}}));
        return;
      case Shape::play:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF({{4.5, 2.5}, {13.5, 8}, {4.5, 13.5}}));
        return;
      case Shape::stop:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
        return;
      case Shape::plus:
        painter.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        painter.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
        return;
      case Shape::saveDown:
        painter.drawPolyline(QPolygonF({{2.5, 8.5}, {2.5, 13.5}, {13.5, 13.5}, {13.5, 8.5}}));
        painter.drawLine(QPointF(8, 1.5), QPointF(8, 10));
        painter.drawPolyline(QPolygonF({{5, 7}, {8, 10}, {11, 7}}));
        return;
      case Shape::ellipsisCircle:
        return drawEllipsisCircle(painter, color, line);
      case Shape::camera:
        return drawCamera(painter, color);
      case Shape::rectangleStack:
        line.setWidthF(1.3);
        painter.setPen(line);
        painter.drawLine(QPointF(4.5, 2.5), QPointF(11.5, 2.5));
        painter.drawLine(QPointF(3, 4.8), QPointF(13, 4.8));
        painter.drawRoundedRect(QRectF(1.5, 7, 13, 7.5), 1.5, 1.5);
        return;
      case Shape::photo:
        line.setWidthF(1.3);
        painter.setPen(line);
        drawPicture(painter, color, QRectF(1.5, 3, 13, 10));
        return;
      case Shape::photoOnRectangle:
        line.setWidthF(1.2);
        painter.setPen(line);
        // The rear sheet is an open line showing just what sticks out above and to the right of
        // the front frame, ending at (12.5, 10) on that frame's right edge. It must be drawn
        // before drawPicture, which takes the pen away.
        painter.drawPolyline(QPolygonF({{3.5, 3.5}, {3.5, 1.5}, {14.5, 1.5}, {14.5, 10}, {12.5, 10}}));
        drawPicture(painter, color, QRectF(1.5, 5, 11, 9));
        return;
      case Shape::video:
      case Shape::videoFill:
        return drawVideo(painter, color, line, shape_ == Shape::videoFill);
      case Shape::tag:
        line.setWidthF(1.3);
        painter.setPen(line);
        // A label tag: pointed on the left, its eyelet near the point.
        painter.drawPolygon(QPolygonF({{1.5, 8}, {6, 3}, {14.5, 3}, {14.5, 13}, {6, 13}}));
        painter.drawEllipse(QPointF(6.5, 8), 1.2, 1.2);
        return;
      case Shape::folder:
        line.setWidthF(1.3);
        painter.setPen(line);
        // A folder: its tab on the upper left, over the body.
        painter.drawPolygon(QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13}, {1.5, 13}}));
        painter.drawLine(QPointF(1.5, 6.5), QPointF(14.5, 6.5));
        return;
      case Shape::livePhoto:
        return drawLivePhoto(painter, color, line);
    }
  }

  Shape shape_;
  std::optional<QColor> tint_;
};

// Names match exactly, including case. The result points into the constant table, so it stays
// valid and must not be deleted.
const Symbol* find(std::string_view name) {
  for (const Symbol& entry : kSymbols) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

QIcon symbolIcon(std::string_view symbol) {
  const Symbol* entry = find(symbol);
  if (entry == nullptr) return {};
  // The theme is asked at the time of this call, so the choice between its icon and the drawing is
  // fixed in the icon returned.
  if (entry->themeName != nullptr && QIcon::hasThemeIcon(QString::fromLatin1(entry->themeName))) {
    return QIcon::fromTheme(QString::fromLatin1(entry->themeName));
  }
  // QIcon takes ownership of the engine.
  return QIcon(new DrawnSymbolEngine(entry->shape, std::nullopt));
}

QIcon tintedSymbolIcon(std::string_view symbol, const QColor& color) {
  const Symbol* entry = find(symbol);
  return entry == nullptr ? QIcon() : QIcon(new DrawnSymbolEngine(entry->shape, color));
}

}  // namespace kelmora
