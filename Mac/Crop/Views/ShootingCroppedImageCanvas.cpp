/*
 * Draws a photo with its crop by one of two paths: an image with no crop to apply is scaled and
 * centred in the bounds, while any other is drawn through the crop model's transform and clipped
 * to the crop frame. The setters keep the image and crop and ask for a repaint only on a change;
 * the paint event then hands that state to the static drawing routine, which uses nothing but its
 * arguments.
 */
#include "Mac/Crop/Views/ShootingCroppedImageCanvas.hpp"

#include <QPainter>

#include "Shared/Crop/CropEditorModel.hpp"

namespace kelmora {

ShootingCroppedImageCanvas::ShootingCroppedImageCanvas(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

void ShootingCroppedImageCanvas::redisplay() {
  ++redisplays_;
  update();
}

void ShootingCroppedImageCanvas::setImage(const std::optional<ShootingDisplayImage>& image) {
  const ImageBitmapRef bitmap = image ? image->bitmap : nullptr;
  const bool changed = bitmap != bitmap_;
  // Stored even when the bitmap is the same, so the next paint reads the new image's size and
  // baked revision; that alone asks for no repaint.
  image_ = image;
  if (!changed) return;
  bitmap_ = bitmap;
  // Wraps the bitmap's memory without copying it, so `bitmap_` has to hold the bitmap for as long
  // as `qimage_` is drawn.
  qimage_ = bitmap ? QImage(bitmap->pixels().data(), bitmap->width(), bitmap->height(),
                            static_cast<qsizetype>(bitmap->stride()), QImage::Format_ARGB32_Premultiplied)
                   : QImage();
  redisplay();
}

void ShootingCroppedImageCanvas::setDisplayedCrop(const std::optional<PhotoCropGeometry>& crop) {
  if (crop == crop_) return;
  crop_ = crop;
  redisplay();
}

void ShootingCroppedImageCanvas::paint(QPainter& painter, const QRectF& bounds, const QImage& image,
                                       PhotoCropPixelSize source,
                                       const std::optional<PhotoCropGeometry>& crop,
                                       const std::optional<std::string>& bakedRevision) {
  if (image.isNull() || bounds.width() <= 1 || bounds.height() <= 1) return;
  if (source.width <= 1 && source.height <= 1) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const bool baked = crop && bakedRevision && *bakedRevision == crop->cacheToken();
  if (!crop || baked) {
    // The smaller ratio keeps the whole picture visible: 6000 x 4000 in 300 x 300 gives min(0.05,
    // 0.075) = 0.05, so 300 x 200 with 50 free above and below.
    const double s = std::min(bounds.width() / source.width, bounds.height() / source.height);
    const QSizeF drawn(source.width * s, source.height * s);
    painter.drawImage(QRectF(bounds.center().x() - drawn.width() / 2,
                             bounds.center().y() - drawn.height() / 2, drawn.width(), drawn.height()),
                      image);
    painter.restore();
    return;
  }
  const CropEditorModel model(source, crop);
  const CropScreenLayout layout =
      CropScreenLayout::fitted(model, {bounds.x(), bounds.y(), bounds.width(), bounds.height()}, 0);
  const PhotoCropUnitRect& f = layout.cropFrame;
  if (f.width > 1 && f.height > 1) {
    // Set before the transform, because the frame is in the coordinates of `bounds`; intersecting
    // keeps a clip the caller already set.
    painter.setClipRect(QRectF(f.x, f.y, f.width, f.height), Qt::IntersectClip);
    const CropAffineTransform t = model.imageTransform(layout);
    // Combined with the painter's current transform, not replacing it, so a caller's own offset or
    // scale still holds.
    painter.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
    // The image may be a reduced copy of the photo: drawn over the photo's whole pixel grid.
    painter.drawImage(QRectF(0, 0, source.width, source.height), image);
  }
  painter.restore();
}

void ShootingCroppedImageCanvas::paintEvent(QPaintEvent*) {
  if (!image_) return;
  const ShootingDisplaySize source = ShootingDisplayGeometry::sourcePixelSize(image_);
  QPainter painter(this);
  paint(painter, QRectF(rect()), qimage_, {source.width, source.height}, crop_, image_->cropBakedRevision);
}

}  // namespace kelmora
