#pragma once

#include <optional>
#include <string>

#include <QImage>
#include <QWidget>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"

namespace kelmora {

// A photo with its stored crop applied, fitted into the widget, without editing chrome; transparent
// around the drawn picture. An image that already has that very crop in its pixels (its crop-baked
// revision equals the crop's cache token) is only fitted, never cropped twice. Main thread only.
class ShootingCroppedImageCanvas : public QWidget {
 public:
  explicit ShootingCroppedImageCanvas(QWidget* parent = nullptr);

  // Redisplays only for another bitmap (by id) or a crop that differs field by field.
  void setImage(const std::optional<ShootingDisplayImage>& image);
  void setDisplayedCrop(const std::optional<PhotoCropGeometry>& crop);
  // How often a property change asked for a repaint.
  int redisplayCount() const { return redisplays_; }

  // The drawing itself, for painters that lay out many tiles in one widget (the shootings overview).
  // `sourcePixelSize` is the size the image stands for (the upright photo); `bakedRevision` the crop
  // already in the image's pixels, if any.
  static void paint(QPainter& painter, const QRectF& bounds, const QImage& image,
                    PhotoCropPixelSize sourcePixelSize, const std::optional<PhotoCropGeometry>& crop,
                    const std::optional<std::string>& bakedRevision);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void redisplay();

  std::optional<ShootingDisplayImage> image_;
  ImageBitmapRef bitmap_;  // keeps the pixels `qimage_` borrows
  QImage qimage_;
  std::optional<PhotoCropGeometry> crop_;
  int redisplays_ = 0;
};

}  // namespace kelmora
