// Guards against a cell that draws its photo's stored crop wrongly: the wrong part of the picture, a
// quarter turn the wrong way, a crop stretched out of its aspect, or a straightened crop that shows empty
// corners.
#include "Mac/Foundation/Views/FilmstripThumbPainter.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

// The fixture's quadrants: red, lime / blue, white (60 x 40).
const QRgb red = qRgb(255, 0, 0), lime = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);

QImage painted(const QImage& source, const PhotoCropGeometry& crop, QSize bounds) {
  QImage canvas(bounds, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  FilmstripThumbPainter::drawCropped(painter, source, QRectF(QPointF(0, 0), bounds), crop);
  painter.end();
  return canvas;
}

TEST(FilmstripThumbPainter, DrawsTheStoredCropTurnedAndFittedIntoTheCell) {
  testing::ImageFixtures fixtures;
  const QImage source = QImage(QString::fromStdString(fixtures.quadrants("q.png").string()))
                            .convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(source.size(), QSize(60, 40));
  struct Probe {
    QPoint at;
    std::optional<QRgb> colour;  // none: nothing drawn there
  };
  struct Case {
    const char* name;
    PhotoCropGeometry crop;
    QSize bounds;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"the right half fills a cell of its aspect",
       PhotoCropGeometry::edges(0.5, 0, 1, 1, 0, 0),
       {30, 40},
       {{{15, 10}, lime}, {{15, 30}, white}}},
      {"a quarter turn clockwise puts the lower left at the top left",
       PhotoCropGeometry::edges(0, 0, 1, 1, 0, 1),
       {40, 60},
       {{{10, 15}, blue}, {{30, 15}, red}, {{10, 45}, white}, {{30, 45}, lime}}},
      {"the top half of the turned picture, centred in a taller cell",
       PhotoCropGeometry::edges(0, 0, 1, 0.5, 0, 1),
       {40, 60},
       {{{10, 30}, blue}, {{30, 30}, red}, {{20, 5}, std::nullopt}, {{20, 55}, std::nullopt}}},
      {"three turns put the upper right at the top left",
       PhotoCropGeometry::edges(0, 0, 1, 1, 0, 3),
       {40, 60},
       {{{10, 15}, lime}, {{30, 15}, white}, {{10, 45}, red}, {{30, 45}, blue}}},
  };
  for (const auto& c : cases) {
    const QImage canvas = painted(source, c.crop, c.bounds);
    for (const auto& probe : c.probes) {
      const QRgb pixel = canvas.pixel(probe.at);
      if (!probe.colour) {
        EXPECT_EQ(qAlpha(pixel), 0) << c.name << " at " << probe.at.x() << "," << probe.at.y();
      } else {
        EXPECT_EQ(pixel, *probe.colour) << c.name << " at " << probe.at.x() << "," << probe.at.y();
      }
    }
  }

  // A straightened crop is kept inside the picture: every corner of the cell is drawn.
  const QImage straightened = painted(source, PhotoCropGeometry::edges(0.2, 0.2, 0.8, 0.8, 10, 0), {60, 40});
  for (const QPoint corner : {QPoint(1, 1), QPoint(58, 1), QPoint(1, 38), QPoint(58, 38)}) {
    EXPECT_EQ(qAlpha(straightened.pixel(corner)), 255) << corner.x() << "," << corner.y();
  }
}

}  // namespace
}  // namespace kelmora
