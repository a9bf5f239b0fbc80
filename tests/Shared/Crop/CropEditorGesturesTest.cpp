// Guards against gestures that move the crop the wrong way or out of the image: a zoom step that the
// cover rule turns around, a zoom-out that stops a hair short of the full frame, an anchor that slides
// under the pointer, an edge that resizes under a lock, a locked corner that lets the opposite corner
// move, and a pan that leaves the border.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Shared/Crop/CropEditorModel.hpp"

namespace kelmora {
namespace {

void expectCrop(const PhotoCropUnitRect& actual, const PhotoCropUnitRect& expected, double tolerance,
                const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.width, expected.width, tolerance) << what;
  EXPECT_NEAR(actual.height, expected.height, tolerance) << what;
}

const CropAspectLock freeLock = CropAspectLock::free();

TEST(CropEditorGesturesTest, FactorsThatAreNoZoomChangeNothing) {
  const auto model = CropEditorModel({4000, 3000}, std::nullopt).withCrop({0.2, 0.2, 0.5, 0.5});
  for (const double f : {1.00000005, 0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(model.zoomed(f, {0.4, 0.4}, freeLock), model) << f;
  // A full frame cannot grow.
  const CropEditorModel full({4000, 3000}, std::nullopt);
  EXPECT_EQ(full.zoomed(0.5, {0.5, 0.5}, freeLock), full);
}

TEST(CropEditorGesturesTest, ZoomingInKeepsTheAnchorAtTheSameFractions) {
  const auto model = CropEditorModel({4000, 3000}, std::nullopt).withCrop({0.2, 0.2, 0.4, 0.4});
  const PhotoCropPoint anchor{0.3, 0.5};  // a quarter across, three quarters down
  const auto in = model.zoomed(2, anchor, freeLock);
  expectCrop(in.crop, {0.25, 0.35, 0.2, 0.2}, 1e-12, "free");
  for (const auto& lock : {CropAspectLock::square(), CropAspectLock::original()}) {
    const auto shaped = model.withAspect(lock);
    const auto zoomed = shaped.zoomed(1.5, {shaped.crop.midX(), shaped.crop.midY()}, lock);
    EXPECT_LT(zoomed.crop.width, shaped.crop.width);
    EXPECT_NEAR(zoomed.crop.midX(), shaped.crop.midX(), 1e-9);
    EXPECT_NEAR(zoomed.crop.midY(), shaped.crop.midY(), 1e-9);
    EXPECT_NEAR(zoomed.pixelAspect(zoomed.crop), shaped.pixelAspect(shaped.crop), 1e-6);
  }
}

TEST(CropEditorGesturesTest, ZoomStepsNeverTurnAroundAndSnapToTheFullFrame) {
  const auto tilted = CropEditorModel({4000, 3000}, std::nullopt).withStraighten(8, freeLock);
  const auto inner = tilted.withCrop({0.3, 0.3, 0.3, 0.3});
  // A zoom-out at the corner that the cover rule would pull in becomes a smaller growth.
  auto out = inner.zoomed(0.25, {0.31, 0.31}, freeLock);
  EXPECT_GE(out.crop.width, inner.crop.width);
  EXPECT_GE(out.crop.height, inner.crop.height);
  // Repeated zoom-out from a small crop on a level photo ends exactly on the full frame.
  auto level = CropEditorModel({4000, 3000}, std::nullopt).withCrop({0.6, 0.1, 0.2, 0.2});
  for (int i = 0; i < 40 && level.crop != PhotoCropUnitRect{0, 0, 1, 1}; ++i)
    level = level.zoomed(0.8, {0.7, 0.2}, freeLock);
  EXPECT_EQ(level.crop, (PhotoCropUnitRect{0, 0, 1, 1}));
  // Zoom-in below the minimum stops at the minimum size rather than turning into a growth.
  auto tiny = inner.withCrop({0.4, 0.4, 0.011, 0.011});
  const auto deeper = tiny.zoomed(4, {0.405, 0.405}, freeLock);
  EXPECT_LE(deeper.crop.width, tiny.crop.width);
  EXPECT_GE(deeper.crop.width, 0.01 - 1e-12);
  EXPECT_EQ(
      tilted.withCrop({0.4, 0.4, 0.2, 0.2}).zoomed(2, {0.5, 0.5}, CropAspectLock::square()).quarterTurns, 0);
}

TEST(CropEditorGesturesTest, SnapOnlyWithinTheTolerance) {
  auto near = CropEditorModel({4000, 3000}, std::nullopt);
  near.crop = {5e-7, 5e-7, 1 - 1e-6, 1 - 1e-6};
  near.pinnedToCover = false;
  const auto snapped = near.snappedToFullFrame();
  EXPECT_EQ(snapped.crop, (PhotoCropUnitRect{0, 0, 1, 1}));
  EXPECT_FALSE(snapped.pinnedToCover);  // the snap keeps the pin as it was
  auto far = near;
  far.crop = {2e-6, 0, 1 - 2e-6, 1};
  EXPECT_EQ(far.snappedToFullFrame(), far);
}

TEST(CropEditorGesturesTest, HandlesResizeTheirOwnSidesAndOnlyCornersUnderALock) {
  const auto free = CropEditorModel({4000, 3000}, std::nullopt);
  const PhotoCropUnitRect start{0.2, 0.2, 0.5, 0.5};
  const struct {
    CropHandle handle;
    PhotoCropPoint delta;
    PhotoCropUnitRect expected;
  } cases[] = {
      {CropHandle::left, {0.1, 0}, {0.3, 0.2, 0.4, 0.5}},
      {CropHandle::right, {0.1, 0}, {0.2, 0.2, 0.6, 0.5}},
      {CropHandle::top, {0, -0.1}, {0.2, 0.1, 0.5, 0.6}},
      {CropHandle::bottom, {0, 0.1}, {0.2, 0.2, 0.5, 0.6}},
      {CropHandle::topLeft, {-0.1, 0.1}, {0.1, 0.3, 0.6, 0.4}},
      {CropHandle::topRight, {0.1, 0.1}, {0.2, 0.3, 0.6, 0.4}},
      {CropHandle::bottomLeft, {0.1, 0.1}, {0.3, 0.2, 0.4, 0.6}},
      {CropHandle::bottomRight, {0.2, 0.2}, {0.2, 0.2, 0.7, 0.7}},
      // Past the opposite side: the normalisation keeps the minimum size.
      {CropHandle::right, {-0.6, 0}, {0.2, 0.2, 0.01, 0.5}},
  };
  for (const auto& c : cases)
    expectCrop(free.resized(start, c.handle, c.delta, freeLock).crop, c.expected, 1e-12,
               std::to_string(static_cast<int>(c.handle)));

  const auto locked = free.withAspect(CropAspectLock::square());
  for (const CropHandle edge : {CropHandle::left, CropHandle::right, CropHandle::top, CropHandle::bottom})
    EXPECT_EQ(locked.resized(start, edge, {0.1, 0.1}, CropAspectLock::square()), locked);

  // On a square photo the larger of the two pixel extents wins and the top-left corner stays.
  const auto square = CropEditorModel({3000, 3000}, std::nullopt);
  const auto grown =
      square.resized({0.2, 0.2, 0.4, 0.4}, CropHandle::bottomRight, {0.2, 0.05}, CropAspectLock::square());
  expectCrop(grown.crop, {0.2, 0.2, 0.6, 0.6}, 1e-12, "square lock");
  // Dragged past its anchor the rectangle flips to the other side of it.
  const auto flipped =
      square.resized({0.4, 0.4, 0.2, 0.2}, CropHandle::topLeft, {0.3, 0.3}, CropAspectLock::square());
  expectCrop(flipped.crop, {0.6, 0.6, 0.1, 0.1}, 1e-12, "flipped");
}

TEST(CropEditorGesturesTest, PanAndCentreStopAtTheBorder) {
  const auto model = CropEditorModel({4000, 3000}, std::nullopt).withCrop({0.2, 0.2, 0.4, 0.4});
  // The border is reached within the cover tolerance of 1e-6.
  expectCrop(model.panned({1, 0}).crop, {0.6, 0.2, 0.4, 0.4}, 2e-6, "pan right");
  expectCrop(model.panned({0.1, -0.1}).crop, {0.3, 0.1, 0.4, 0.4}, 1e-12, "pan inside");
  EXPECT_EQ(model.panned({1, 0}).pinnedToCover, model.pinnedToCover);
  // Centring on a point outside the image moves as far as the cover rule allows toward it.
  const auto centred = model.centeredOn({2, 0.4});
  EXPECT_NEAR(centred.crop.maxX(), 1, 2e-6);
  expectCrop(model.centeredOn({0.5, 0.5}).crop, {0.3, 0.3, 0.4, 0.4}, 1e-12, "centre");
  const auto horizontal = model.centeredHorizontally({0.5, 0.9});
  expectCrop(horizontal.crop, {0.3, 0.2, 0.4, 0.4}, 1e-12, "horizontal");
  EXPECT_EQ(model.centeredOn({std::nan(""), 0.5}), model);
  // Straightened, the pan stops before a corner leaves the image.
  const auto tilted = model.withStraighten(10, freeLock);
  EXPECT_TRUE(tilted.panned({1, 1}).cropIsInsideImage());
  // A point of the upright photo lands in the crop's centre after a turn too.
  const auto turned =
      CropEditorModel({4000, 3000}, std::nullopt).rotated(true).withCrop({0.1, 0.1, 0.2, 0.2});
  const auto onPoint = turned.centeredOn({0.5, 0.5});
  const PhotoCropPoint v = onPoint.viewUnit({0.5, 0.5});
  EXPECT_NEAR(v.x, 0.5, 1e-9);
  EXPECT_NEAR(v.y, 0.5, 1e-9);
}

}  // namespace
}  // namespace kelmora
