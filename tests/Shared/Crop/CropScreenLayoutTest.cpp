// Guards against a crop editor that draws the photo in the wrong place: a frame not centred or not
// fitted, an aabb frame that does not carry the crop at its fractions, an image transform that sends a
// photo corner elsewhere than its frame corner, and a preview layout that lets the turned image or the
// handles spill out of the view.

#include "Shared/Crop/CropScreenLayout.hpp"

#include <gtest/gtest.h>

#include "Shared/Crop/CropEditorModel.hpp"
#include "Shared/Crop/CropPresentation.hpp"

namespace kelmora {
namespace {

void expectFrame(const PhotoCropUnitRect& actual, const PhotoCropUnitRect& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 0.01) << what;
  EXPECT_NEAR(actual.y, expected.y, 0.01) << what;
  EXPECT_NEAR(actual.width, expected.width, 0.01) << what;
  EXPECT_NEAR(actual.height, expected.height, 0.01) << what;
}

TEST(CropScreenLayoutTest, FittedCentresTheCropAndPlacesTheWholeImageAroundIt) {
  const CropEditorModel full({4000, 3000}, std::nullopt);
  const auto whole = CropScreenLayout::fitted(full, {0, 0, 800, 800}, 0);
  expectFrame(whole.cropFrame, {0, 100, 800, 600}, "full frame");
  expectFrame(whole.aabbFrame, {0, 100, 800, 600}, "full frame aabb");

  const CropEditorModel half({4000, 3000}, PhotoCropGeometry::edges(0.5, 0, 1, 1, 0, 0));
  const auto right = CropScreenLayout::fitted(half, {0, 0, 800, 800}, 0);
  expectFrame(right.cropFrame, {133.33, 0, 533.33, 800}, "right half");
  expectFrame(right.aabbFrame, {-400, 0, 1066.67, 800}, "right half aabb");

  const auto thin = CropScreenLayout::fitted(full, {0, 0, 1, 500}, 0);
  EXPECT_EQ(thin.cropFrame, (PhotoCropUnitRect{0, 0, 1, 500}));
  EXPECT_EQ(thin.aabbFrame, thin.cropFrame);
  const auto inset = CropScreenLayout::fitted(full, {0, 0, 856, 656}, 28);
  expectFrame(inset.cropFrame, {28, 28, 800, 600}, "inset");
}

TEST(CropScreenLayoutTest, TheImageTransformCarriesPhotoCornersOntoTheFrames) {
  const CropEditorModel full({4000, 3000}, std::nullopt);
  const auto layout = CropScreenLayout::fitted(full, {0, 0, 800, 800}, 0);
  const PhotoCropPoint corner = full.imageTransform(layout).map(4000, 3000);
  EXPECT_NEAR(corner.x, layout.aabbFrame.maxX(), 1e-9);
  EXPECT_NEAR(corner.y, layout.aabbFrame.maxY(), 1e-9);

  // One clockwise turn: the upright top-left is the turned image's top-right.
  const auto turned = CropEditorModel({4000, 3000}, std::nullopt).rotated(true);
  const auto tl = CropScreenLayout::fitted(turned, {0, 0, 800, 800}, 0);
  const PhotoCropPoint origin = turned.imageTransform(tl).map(0, 0);
  EXPECT_NEAR(origin.x, tl.aabbFrame.maxX(), 1e-9);
  EXPECT_NEAR(origin.y, tl.aabbFrame.y, 1e-9);
  EXPECT_NEAR(turned.screenPoint({0, 0}, tl).x, tl.aabbFrame.maxX(), 1e-9);

  // Straightened: the crop centre stays on the frame centre and the crop's corners stay on the photo.
  const auto tilted = CropEditorModel({4000, 3000}, std::nullopt).withStraighten(10, CropAspectLock::free());
  const auto l = CropScreenLayout::fitted(tilted, {0, 0, 800, 800}, 0);
  const CropAffineTransform t = tilted.imageTransform(l);
  const PhotoCropPoint centre = tilted.orientedPixel({tilted.crop.midX(), tilted.crop.midY()});
  const PhotoCropPoint onScreen = t.map(centre);
  EXPECT_NEAR(onScreen.x, l.cropFrame.midX(), 1e-9);
  EXPECT_NEAR(onScreen.y, l.cropFrame.midY(), 1e-9);
  const CropAffineTransform back = t.inverted();
  for (const PhotoCropPoint c :
       {PhotoCropPoint{l.cropFrame.x, l.cropFrame.y}, {l.cropFrame.maxX(), l.cropFrame.maxY()}}) {
    const PhotoCropPoint pixel = back.map(c);
    EXPECT_GE(pixel.x, -0.01);
    EXPECT_LE(pixel.x, 4000.01);
    EXPECT_GE(pixel.y, -0.01);
    EXPECT_LE(pixel.y, 3000.01);
  }
}

TEST(CropScreenLayoutTest, PreviewContainedKeepsTheStraightenedImageAndHandlesInside) {
  const CropEditorModel tilted =
      CropEditorModel({4000, 3000}, PhotoCropGeometry::edges(0.3, 0.3, 0.6, 0.6, 20, 0));
  const PhotoCropUnitRect bounds{0, 0, 800, 600};
  const auto layout = CropScreenLayout::previewContained(tilted, bounds, 10, 9);
  const CropAffineTransform t = tilted.imageTransform(layout);
  for (const PhotoCropPoint c : {PhotoCropPoint{0, 0}, {4000, 0}, {0, 3000}, {4000, 3000}}) {
    const PhotoCropPoint p = t.map(c);
    EXPECT_GE(p.x, 10 - 1e-6);
    EXPECT_LE(p.x, 790 + 1e-6);
    EXPECT_GE(p.y, 10 - 1e-6);
    EXPECT_LE(p.y, 590 + 1e-6);
  }
  // Shrunk, never grown: the crop's aspect is kept.
  const auto fitted = CropScreenLayout::fitted(tilted, bounds, 10);
  EXPECT_LT(layout.cropFrame.width, fitted.cropFrame.width);
  EXPECT_NEAR(layout.cropFrame.width / layout.cropFrame.height,
              fitted.cropFrame.width / fitted.cropFrame.height, 1e-9);

  const auto pan = CropScreenLayout::previewPanDelta({10, -20}, {200, 0.5});
  EXPECT_DOUBLE_EQ(pan.x, -0.05);
  EXPECT_DOUBLE_EQ(pan.y, 20);
}

TEST(CropScreenLayoutTest, PresentationKeysAndCentres) {
  EXPECT_EQ(CropPresentation::stateKey("p1", PhotoCropGeometry::edges(0, 0, 1, 1, 0, 0)), "p1|full");
  EXPECT_EQ(CropPresentation::stateKey("p1", std::nullopt), "p1|full");
  EXPECT_EQ(CropPresentation::stateKey("p1", PhotoCropGeometry::edges(0.1, 0.2, 0.9, 0.8, 1.5, 1)),
            "p1|0.100000|0.200000|0.800000|0.600000|1|1.5000");
  // The right half of a photo turned clockwise once is the upright photo's top half.
  const PhotoCropPoint c =
      CropPresentation::orientedContentCenter({4000, 3000}, PhotoCropGeometry::edges(0.5, 0, 1, 1, 0, 1));
  EXPECT_NEAR(c.x, 0.5, 1e-12);
  EXPECT_NEAR(c.y, 0.25, 1e-12);
}

}  // namespace
}  // namespace kelmora
