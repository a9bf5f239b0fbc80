/*
 * Draws one filmstrip cell in layers inside a rounded clip: a dark ground, the thumbnail, corner
 * tags and marks, then the selection. paint sets up the painter and calls the helpers in that
 * order, each one working on the same Cell and frame and drawing over what came before. An image
 * that does not yet carry its crop goes through drawCropped, which draws the picture through an
 * inverted transform instead of making a cropped copy. The mark buttons' places come from the
 * rectangle methods, so they depend on the frame alone.
 */
#include "Mac/Foundation/Views/FilmstripThumbPainter.hpp"

#include <QIcon>
#include <QPainterPath>
#include <QPalette>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "Mac/Foundation/Views/ShootingReviewMarkGlyph.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora {

namespace {

constexpr double kRadius = 8;
const QColor kAccent(10, 132, 255);

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

// A text on a dark rounded tag; returns the tag's rectangle.
QRectF tag(QPainter& painter, const QPointF& anchor, bool alignRight, bool alignBottom, const QString& text,
           const QFont& font, double alpha, double padX = 4, double padY = 2) {
  const QFontMetricsF metrics(font);
  const QSizeF size(metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY);
  QPointF origin = anchor;
  // The anchor is the tag's top left corner unless a flag makes it the right or bottom edge, so a
  // tag grows inwards from the cell's corner whatever the length of its text.
  if (alignRight) origin.rx() -= size.width();
  if (alignBottom) origin.ry() -= size.height();
  const QRectF rect(origin, size);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, static_cast<int>(alpha * 255)));
  painter.drawRoundedRect(rect, 3, 3);
  painter.setPen(Qt::white);
  painter.setFont(font);
  painter.drawText(rect, Qt::AlignCenter, text);
  return rect;
}

using Cell = FilmstripThumbPainter::Cell;

void drawThumbnail(QPainter& painter, const QRectF& frame, const Cell& cell) {
  if (cell.image && cell.image->width() > 1 && cell.image->height() > 1) {
    // An image whose revision equals the crop's token already has the crop in its pixels; cropping
    // it again would cut it twice, so it is only fitted.
    const bool baked = cell.crop && cell.imageCropRevision == cell.crop->cacheToken();
    if (cell.crop && !baked && !cell.crop->clearsStoredGeometry()) {
      FilmstripThumbPainter::drawCropped(painter, *cell.image, frame, *cell.crop);
    } else {
      const auto fit = ShootingDisplayGeometry::aspectFit(
          {static_cast<double>(cell.image->width()), static_cast<double>(cell.image->height())},
          {frame.width(), frame.height()});
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRectF(frame.x() + fit.x, frame.y() + fit.y, fit.width, fit.height), *cell.image);
    }
  }
}

// Bottom row: RAW at the left, versions and the number at the right.
void drawBottomTags(QPainter& painter, const QRectF& frame, const Cell& cell, const QFont& small) {
  const ShootingFilmstripItem& item = *cell.item;
  const QPointF bottomLeft(frame.left() + 4, frame.bottom() - 4);
  if (ShootingMediaRules::isRawFilename(std::filesystem::path(item.path).filename().string())) {
    QFont raw = small;
    raw.setPixelSize(8);
    tag(painter, bottomLeft, false, true, "RAW", raw, 0.5, 3, 1.5);
  }
  QPointF right(frame.right() - 4, frame.bottom() - 4);
  // The number goes first because its width decides where the versions tag may end: 4 to the left
  // of it.
  const QRectF number = tag(painter, right, true, true, QString::number(cell.number), small, 0.5);
  right.rx() = number.left() - 4;
  if (item.versionCount >= 2) {
    tag(painter, right, true, true, "\u25A4 " + QString::number(item.versionCount), small, 0.5);
  }
}

// Top right: the mark pair, then the media badge, then the missing-file symbol.
void drawTopRight(QPainter& painter, const QRectF& frame, const Cell& cell, const QFont& small) {
  const ShootingFilmstripItem& item = *cell.item;
  // The same pick/reject pair the compare panes show, in its filmstrip measures.
  const QRectF pair = FilmstripThumbPainter::markPairRect(frame);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.48 * 255)));
  painter.drawRoundedRect(pair, pair.height() / 2, pair.height() / 2);
  painter.restore();
  QColor white(Qt::white);
  white.setAlphaF(0.92);
  constexpr int glyph = 11;
  const auto drawGlyph = [&](const QRectF& button, ShootingReviewMarkGlyph symbol, const QColor& color) {
    const QRectF box(button.center().x() - glyph / 2.0, button.center().y() - glyph / 2.0, glyph, glyph);
    shootingReviewMarkIcon(symbol, color, glyph).paint(&painter, box.toAlignedRect());
  };
  drawGlyph(FilmstripThumbPainter::pickRect(frame),
            item.pick ? ShootingReviewMarkGlyph::starFill : ShootingReviewMarkGlyph::star,
            item.pick ? QColor(0xFF, 0xCC, 0x00) : white);
  drawGlyph(FilmstripThumbPainter::rejectRect(frame),
            item.reject ? ShootingReviewMarkGlyph::thumbsDownFill : ShootingReviewMarkGlyph::thumbsDown,
            item.reject ? QColor(0xFF, 0x3B, 0x30) : white);
  painter.setPen(Qt::white);
  painter.setFont(small);
  // y runs down the right edge: with the frame's top at 0 the pair ends at 26, so the next tag
  // starts at 28, and a badge pushes the missing-file symbol below itself.
  double y = pair.bottom() + 2;
  if (auto badge = FilmstripThumbPainter::mediaBadge(item)) {
    y = tag(painter, QPointF(frame.right() - 4, y), true, false, q(*badge), small, 0.55).bottom() + 2;
  }
  if (!cell.available) tag(painter, QPointF(frame.right() - 4, y), true, false, "\u26A0", small, 0.5);
}

// A small picture frame with a hill: the photo whose thumbnail could not be made.
void drawMissingThumbnail(QPainter& painter, const QRectF& frame) {
  const QRectF icon(frame.center().x() - 9, frame.center().y() - 7, 18, 14);
  painter.setPen(QPen(QColor(255, 255, 255, 204), 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(icon, 2, 2);
  const QPointF hill[] = {{icon.left() + 3, icon.bottom() - 3},
                          {icon.left() + 8, icon.top() + 6},
                          {icon.right() - 3, icon.bottom() - 3}};
  painter.drawPolyline(hill, 3);
}

// Selection tint, border, hover tint.
void drawSelection(QPainter& painter, const QRectF& frame, const Cell& cell, const QPainterPath& rounded) {
  QColor tint = Qt::transparent, border = Qt::transparent;
  double width = 0;
  // The first match wins: a primary cell that is also selected gets the lighter tint with the full
  // 3-wide border, and hover draws its border only on a cell that is neither.
  if (cell.isPrimary) {
    tint = kAccent, tint.setAlphaF(0.14), border = kAccent, width = 3;
  } else if (cell.isSelected) {
    tint = kAccent, tint.setAlphaF(0.28), border = kAccent, border.setAlphaF(0.72), width = 2;
  } else if (cell.hovered) {
    border = QColor(255, 255, 255, 89), width = 1;
  }
  // Most cells carry no tint: an antialiased rounded fill of nothing cost as much as the thumbnail.
  if (tint.alpha() > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(frame, kRadius, kRadius);
  }
  if (width > 0) {
    QPen pen(border, width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the outline moves in by half its width; a width of 3 gives an
    // inset of 1.5 and a radius of 6.5. On the frame's edge itself the clip would cut the outer
    // half away.
    const double half = width / 2;
    painter.drawRoundedRect(frame.adjusted(half, half, -half, -half), kRadius - half, kRadius - half);
  }
  if (cell.hovered && !cell.isSelected) painter.fillPath(rounded, QColor(255, 255, 255, 20));
}

}  // namespace

std::string FilmstripThumbPainter::clock(double seconds) {
  // Negative times count as 0 and the rest round to whole seconds before the split, so 119.6 gives
  // 2:00 and not 1:60. Minutes are not carried into hours: 3725 gives 62:05.
  const long long total = std::llround(std::max(seconds, 0.0));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

std::optional<std::string> FilmstripThumbPainter::mediaBadge(const ShootingFilmstripItem& item) {
  if (item.mediaType == ShootingMediaType::livePhoto) return "LIVE";
  if (item.mediaType != ShootingMediaType::video) return std::nullopt;
  if (item.durationSeconds && *item.durationSeconds > 0) return "\u25B6 " + clock(*item.durationSeconds);
  return "\u25B6";
}

// The mark pair's filmstrip measures: 18-point buttons 2 apart, on a capsule padded 4 across and 2 down,
// the capsule 4 points in from the cell's top trailing corner.
QRectF FilmstripThumbPainter::markPairRect(const QRectF& frame) {
  // That makes 46 by 22; in a frame with its right edge at 160 and its top at 0, the pair starts
  // at x 110, y 4, the pick button at x 114 and the reject button at x 134.
  constexpr double width = 4 + 18 + 2 + 18 + 4, height = 2 + 18 + 2;
  return {frame.right() - 4 - width, frame.top() + 4, width, height};
}

QRectF FilmstripThumbPainter::pickRect(const QRectF& frame) {
  const QRectF pair = markPairRect(frame);
  return {pair.left() + 4, pair.top() + 2, 18, 18};
}

QRectF FilmstripThumbPainter::rejectRect(const QRectF& frame) {
  const QRectF pair = markPairRect(frame);
  return {pair.left() + 4 + 18 + 2, pair.top() + 2, 18, 18};
}

void FilmstripThumbPainter::drawCropped(QPainter& painter, const QImage& image, const QRectF& bounds,
                                        const PhotoCropGeometry& crop) {
  const PhotoCropPixelSize size{static_cast<double>(image.width()), static_cast<double>(image.height())};
  const PhotoCropPlacement placed = PhotoCropDisplaySize::placement(size, crop);
  const PhotoCropPixelSize turned = placed.turnedSize();
  const PhotoCropUnitRect& r = placed.crop;
  // The crop rectangle is in fractions of the turned picture, so its pixel size comes from the
  // turned sides, not the stored ones.
  const double cropW = turned.width * r.width, cropH = turned.height * r.height;
  if (cropW <= 1 || cropH <= 1) return;
  // The smaller ratio lets both sides fit: a 3000 by 2000 crop in 160 by 100 takes 0.05, becomes
  // 150 by 100 and is centred 5 in from the left.
  const double scale = std::min(bounds.width() / cropW, bounds.height() / cropH);
  const double fw = cropW * scale, fh = cropH * scale;
  if (fw <= 1 || fh <= 1) return;
  const QRectF frame(bounds.x() + (bounds.width() - fw) / 2, bounds.y() + (bounds.height() - fh) / 2, fw, fh);
  // The map from a point of the crop frame to the image's pixels, as the crop renderer samples it; it is
  // affine, so three points give it and its inverse draws the image.
  const double a = placed.straightenAngle * std::numbers::pi / 180.0;
  const double sinA = std::sin(a), cosA = std::cos(a);
  const double W = turned.width, H = turned.height, W0 = size.width, H0 = size.height;
  const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  const auto q3 = placed.quarterTurns & 3;
  auto toImage = [&](double sx, double sy) {
    const double u = r.x + ((sx - frame.x()) / fw) * r.width, v = r.y + ((sy - frame.y()) / fh) * r.height;
    // The straightening is done in pixels about the crop's centre; in fractions, a picture that is
    // not square would be skewed.
    const double dx = (u - cx) * W, dy = (v - cy) * H;
    const double tx = cx * W + sinA * dy + cosA * dx, ty = cy * H + cosA * dy - sinA * dx;
    // Undoes the quarter turns, from the turned picture back to stored pixels. With one turn, the
    // turned picture's top left (0, 0) comes from (0, H0), the stored bottom left.
    switch (q3) {
      case 1:
        return QPointF(ty, H0 - tx);
      case 2:
        return QPointF(W0 - tx, H0 - ty);
      case 3:
        return QPointF(W0 - ty, tx);
      default:
        return QPointF(tx, ty);
    }
  };
  // The mapped origin gives the shift, and one step along x and one along y give the two rows of
  // the matrix.
  const QPointF p0 = toImage(0, 0), px = toImage(1, 0) - p0, py = toImage(0, 1) - p0;
  const QTransform screenToImage(px.x(), px.y(), py.x(), py.y(), p0.x(), p0.y());
  bool invertible = false;
  const QTransform imageToScreen = screenToImage.inverted(&invertible);
  if (!invertible) return;
  painter.save();
  // The clip is set before the transform, while coordinates are still those of the frame; it hides
  // the picture outside the crop, as the whole image is drawn.
  painter.setClipRect(frame, Qt::IntersectClip);
  // Combined with the painter's present transform, not put in its place, so an offset set by the
  // caller stays in force.
  painter.setTransform(imageToScreen, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QPointF(0, 0), image);
  painter.restore();
}

void FilmstripThumbPainter::paint(QPainter& painter, const QRectF& frame, const Cell& cell) {
  const ShootingFilmstripItem& item = *cell.item;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath rounded;
  rounded.addRoundedRect(frame, kRadius, kRadius);
  // Intersecting narrows a clip the caller has set instead of replacing it, so a cell cannot paint
  // outside that clip.
  painter.setClipPath(rounded, Qt::IntersectClip);
  painter.fillRect(frame, QColor::fromRgbF(0.16, 0.16, 0.16));
  painter.fillRect(frame, QColor(0, 0, 0, 71));

  drawThumbnail(painter, frame, cell);

  QFont small = painter.font();
  small.setPixelSize(9);
  small.setBold(true);
  drawBottomTags(painter, frame, cell, small);

  drawTopRight(painter, frame, cell, small);
  if (item.thumbFailed) drawMissingThumbnail(painter, frame);

  drawSelection(painter, frame, cell, rounded);
  painter.restore();
}

}  // namespace kelmora
