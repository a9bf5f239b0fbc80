#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <optional>
#include <string>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"

namespace kelmora {

// Paints one filmstrip cell: the thumbnail fitted (or with its stored crop: quarter turns, straighten
// and the crop rectangle, unless the bitmap already carries that crop), the RAW, versions and number
// badges, the pick and reject pair, the Live Photo or video badge, the missing-file and failed-thumbnail
// symbols, and the selection and hover rings. Main thread; stateless.
struct FilmstripThumbPainter {
  struct Cell {
    const ShootingFilmstripItem* item = nullptr;
    int number = 0;
    bool isPrimary = false;
    bool isSelected = false;
    bool available = true;
    bool hovered = false;
    const QImage* image = nullptr;  // the delivered bitmap, if any
    std::optional<std::string> imageCropRevision;
    std::optional<PhotoCropGeometry> crop;
  };

  static void paint(QPainter& painter, const QRectF& frame, const Cell& cell);
  // The mark pair's capsule, and its pick and reject buttons, in a cell of `frame`.
  static QRectF markPairRect(const QRectF& frame);
  static QRectF pickRect(const QRectF& frame);
  static QRectF rejectRect(const QRectF& frame);
  // "m:ss" of whole seconds (75.4 gives "1:15").
  static std::string clock(double seconds);
  // "LIVE" for a Live Photo, "▶ m:ss" or "▶" for a video, nothing for a still.
  static std::optional<std::string> mediaBadge(const ShootingFilmstripItem& item);
  // Draws `image` (pixels of `pixelWidth` x `pixelHeight`) cropped, turned and straightened into `bounds`.
  static void drawCropped(QPainter& painter, const QImage& image, const QRectF& bounds,
                          const PhotoCropGeometry& crop);
};

}  // namespace kelmora
