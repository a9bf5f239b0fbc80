#pragma once

#include <optional>

#include <QImage>
#include <QWidget>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Crop/CropEditorModel.hpp"

namespace kelmora {

struct ShootingLiveViewContext;

// The crop surface the viewer lays over its image while a crop is edited: the turned and straightened
// photo fitted in the widget, the draft's crop frame over it with the outside dimmed and the guide grid
// inside, and handles that move the frame (drag inside) or resize it (edges and corners), held to the
// session's aspect lock. It edits the crop session of the inspector of the same workspace view and hides
// itself while no session is open for the selected photo. Painted with QPainter; main thread only.
class ShootingCropCanvas : public QWidget {
 public:
  ShootingCropCanvas(ShootingLiveViewContext& context, QWidget* parent);
  ~ShootingCropCanvas() override;

  // The whole turned image and the crop frame, in widget coordinates (for the viewer and tests).
  QRectF imageRect() const;
  QRectF cropRect() const;

 protected:
  void paintEvent(class QPaintEvent* event) override;
  void mousePressEvent(class QMouseEvent* event) override;
  void mouseMoveEvent(class QMouseEvent* event) override;
  void mouseReleaseEvent(class QMouseEvent* event) override;

 private:
  enum class Handle { none, move, left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };
  struct Drag {
    Handle handle = Handle::none;
    QPointF start;
    PhotoCropUnitRect crop;
  };

  void sessionChanged();
  const QImage& image();
  Handle hit(QPointF point) const;
  PhotoCropUnitRect dragged(const Drag& drag, QPointF point) const;

  ShootingLiveViewContext& context_;
  int listener_ = 0;
  std::optional<Drag> drag_;
  ImageBitmapRef bitmap_;
  QImage image_;
};

// The registry's factory for the crop canvas.
ShootingCropCanvas* makeShootingCropCanvas(ShootingLiveViewContext& context, QWidget* parent);

}  // namespace kelmora
