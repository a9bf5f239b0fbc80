/*
 * Draws the rounded square that stands for a received file, as a widget of its own or through the
 * static `paint`, which other views can call with their own painter and image. In the widget,
 * showing clears the old picture and asks the loader, the answer is copied into `image_` and
 * triggers a repaint, and hiding or destruction cancels the load. A null image means the
 * placeholder throughout, so a load that fails needs no state of its own.
 */
#include "Mac/Receive/Views/ReceivedMediaThumbnail.hpp"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

#include "Mac/Foundation/Views/SymbolIcon.hpp"

namespace kelmora {

namespace {

// Replaces the colour's alpha, it does not scale it.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(alpha);
  return color;
}

}  // namespace

QImage ReceivedMediaThumbnail::toImage(const ImageBitmap& bitmap) {
  // This image only borrows the bitmap's pixels, so the copy below is what may outlive the bitmap.
  // The stride is passed because a row of pixels may be longer than its width needs.
  QImage view(bitmap.pixels().data(), bitmap.width(), bitmap.height(),
              static_cast<qsizetype>(bitmap.stride()), QImage::Format_ARGB32_Premultiplied);
  return view.copy();
}

std::string_view ReceivedMediaThumbnail::placeholderSymbol(MediaKind kind) {
  switch (kind) {
    case MediaKind::photo:
      return "photo";
    case MediaKind::video:
      return "video";
    case MediaKind::livePhoto:
      return "livephoto";
    case MediaKind::other:
      return "photo.on.rectangle";
  }
  // Reached only by a value outside the enumerators; without a `default` the compiler can still
  // point out a kind left out above.
  return "photo.on.rectangle";
}

std::string_view ReceivedMediaThumbnail::badgeSymbol(MediaKind kind) {
  switch (kind) {
    case MediaKind::video:
      return "video.fill";
    case MediaKind::livePhoto:
      return "livephoto";
    case MediaKind::photo:
    case MediaKind::other:
      // An empty name tells `paint` to leave out the badge and its plate.
      return "";
  }
  return "";
}

ReceivedMediaThumbnail::ReceivedMediaThumbnail(std::string path, MediaKind kind, int points, QWidget* parent)
    : ReceivedMediaThumbnail(std::move(path), kind, points, MediaThumbnailLoader::shared(), parent) {}

ReceivedMediaThumbnail::ReceivedMediaThumbnail(std::string path, MediaKind kind, int points,
                                               MediaThumbnailLoader& loader, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), kind_(kind), points_(points), loader_(loader) {
  setFixedSize(points, points);
  setObjectName("receivedMediaThumbnail");
}

ReceivedMediaThumbnail::~ReceivedMediaThumbnail() {
  cancelLoad();
}

void ReceivedMediaThumbnail::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startLoad();
}

void ReceivedMediaThumbnail::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  cancelLoad();
}

// Can be called with no load under way. The ticket is kept after the loader has answered, until
// the next hide, show or destruction drops it here.
void ReceivedMediaThumbnail::cancelLoad() {
  if (ticket_) ticket_->cancel();
  ticket_.reset();
}

void ReceivedMediaThumbnail::startLoad() {
  cancelLoad();
  // Each showing starts from the placeholder, so a file replaced meanwhile never shows its old picture.
  image_ = QImage();
  update();
  if (path_.empty()) return;
  QPointer<ReceivedMediaThumbnail> self(this);
  // The widget may be gone when the answer comes, hence the guarded pointer. No result leaves the
  // image null and the placeholder in place.
  ticket_ =
      loader_.load(path_, kind_, points_, devicePixelRatioF(), [self](std::optional<ImageBitmapRef> image) {
        if (!self || !image) return;
        self->image_ = toImage(**image);
        self->update();
      });
}

void ReceivedMediaThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QPointF(0, 0), points_, kind_, image_, palette().color(QPalette::WindowText));
}

void ReceivedMediaThumbnail::paint(QPainter& painter, QPointF origin, int points, MediaKind kind,
                                   const QImage& image, const QColor& text) {
  painter.save();
  painter.translate(origin);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double side = points;
  // The floor of 5 decides at small sizes: 28 * 0.14 is 3.92, so the rows get 5, while a side of
  // 60 gets 8.4.
  const double radius = std::max(side * 0.14, 5.0);
  const QRectF square(0, 0, side, side);
  QPainterPath clip;
  clip.addRoundedRect(square, radius, radius);
  painter.fillPath(clip, withAlpha(text, 0.08));
  // Intersecting keeps a clip the caller has already set on its painter.
  painter.setClipPath(clip, Qt::IntersectClip);
  if (!image.isNull()) {
    // Fill the square, cutting the longer side.
    QSizeF scaled = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
    // The offset is zero or negative and centres the part that sticks out: a 400 by 300 image in a
    // square of 28 becomes about 37.3 by 28 and starts at -4.7, and the clip cuts both sides.
    painter.drawImage(QRectF(QPointF((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled),
                      image);
  } else {
    // At 28 the share would be 10.08, so the symbol is 12 wide and starts at 8.
    const double symbolSide = std::max(side * 0.36, 12.0);
    const QRectF target((side - symbolSide) / 2, (side - symbolSide) / 2, symbolSide, symbolSide);
    tintedSymbolIcon(placeholderSymbol(kind), withAlpha(text, 0.55)).paint(&painter, target.toAlignedRect());
  }
  if (const std::string_view badge = badgeSymbol(kind); !badge.empty()) {
    const double symbolSide = std::max(side * 0.22, 8.0);
    // At the bottom left, 3 from both edges, with 3 around the symbol: at 28 the symbol is 8, the
    // plate 14, and its top is at 11.
    const QRectF plate(3, side - 3 - (symbolSide + 6), symbolSide + 6, symbolSide + 6);
    QPainterPath platePath;
    platePath.addRoundedRect(plate, 3, 3);
    painter.fillPath(platePath, QColor(0, 0, 0, 115));
    tintedSymbolIcon(badge, Qt::white).paint(&painter, plate.adjusted(3, 3, -3, -3).toAlignedRect());
  }
  // Drops the clip, which would otherwise trim the edge drawn next; the translation goes with it
  // and is set again.
  painter.restore();
  painter.save();
  painter.translate(origin);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath border;
  border.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
  painter.strokePath(border, QPen(withAlpha(text, 0.08), 1));
  painter.restore();
}

}  // namespace kelmora
