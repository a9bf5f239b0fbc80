// Guards against a crop editor that loses the selected part of the image: a turn that selects another
// region, an aspect change that leaves the covered area or ignores the lock, a straightened crop with
// empty corners, a full-frame draft stored as a crop, and output sizes with the sides swapped.

#include "Shared/Crop/CropEditorModel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelmora {
namespace {

constexpr double eps = 1e-6;

double pixelAspect(const CropEditorModel& m) {
  const auto t = m.turnedSize();
  return m.crop.width * t.width / (m.crop.height * t.height);
}

TEST(CropEditorModelTest, BuildsFromTheStoredCropOrTheFullFrame) {
  const CropEditorModel none({6000, 4000}, std::nullopt);
  EXPECT_EQ(none.crop, (PhotoCropUnitRect{0, 0, 1, 1}));
  EXPECT_TRUE(none.pinnedToCover);
  EXPECT_EQ(none.quarterTurns, 0);

  const CropEditorModel tiny({0, -3}, std::nullopt);
  EXPECT_EQ(tiny.imageSize, (PhotoCropPixelSize{1, 1}));

  const auto stored = PhotoCropGeometry::edges(0.1, 0.2, 0.6, 0.7, 0, 1);
  const CropEditorModel model({6000, 4000}, stored);
  EXPECT_EQ(model.quarterTurns, 1);
  EXPECT_NEAR(model.crop.x, 0.1, eps);
  EXPECT_NEAR(model.crop.height, 0.5, eps);
  EXPECT_FALSE(model.pinnedToCover);
}

TEST(CropEditorModelTest, AspectLocksReshapeAboutTheCentreInsideTheImage) {
  const CropEditorModel full({6000, 4000}, std::nullopt);
  const struct {
    CropAspectLock lock;
    double aspect;
  } cases[] = {
      {CropAspectLock::square(), 1.0},
      {CropAspectLock::sixteenNine(), 16.0 / 9.0},
      {CropAspectLock::ratio(2, 3), 2.0 / 3.0},
      {CropAspectLock::original(), 1.5},
  };
  for (const auto& c : cases) {
    const auto shaped = full.withAspect(c.lock);
    EXPECT_NEAR(pixelAspect(shaped), c.aspect, 1e-4);
    EXPECT_TRUE(shaped.covers(shaped.crop));
    EXPECT_NEAR(shaped.crop.x + shaped.crop.width / 2, 0.5, 1e-6);
    EXPECT_TRUE(shaped.pinnedToCover);  // the largest of its aspect
  }
  EXPECT_EQ(full.withAspect(CropAspectLock::free()), full);
  // A crop half the size of its limit stays half the size of the new limit.
  const auto half = full.withCrop({0.25, 0.25, 0.5, 0.5}).withAspect(CropAspectLock::square());
  EXPECT_NEAR(half.crop.height, 0.5, 1e-4);
  EXPECT_NEAR(pixelAspect(half), 1.0, 1e-4);
}

TEST(CropEditorModelTest, StraighteningKeepsThePinnedCropCoveredAndComesBack) {
  const CropEditorModel full({6000, 4000}, std::nullopt);
  const auto tilted = full.withStraighten(10, CropAspectLock::free());
  EXPECT_EQ(tilted.straightenAngle, 10);
  EXPECT_LT(tilted.crop.width, 1);
  EXPECT_TRUE(tilted.covers(tilted.crop));
  EXPECT_NEAR(pixelAspect(tilted), 1.5, 1e-4);
  const auto back = tilted.withStraighten(0, CropAspectLock::free());
  EXPECT_NEAR(back.crop.width, 1, 1e-6);
  EXPECT_EQ(full.withStraighten(90, CropAspectLock::free()).straightenAngle, 45);
  EXPECT_EQ(full.withStraighten(std::nan(""), CropAspectLock::free()).straightenAngle, 0);
}

TEST(CropEditorModelTest, TurnsKeepTheSelectedRegionAndFourTurnsAreNone) {
  const CropEditorModel model = CropEditorModel({6000, 4000}, std::nullopt).withCrop({0.1, 0.2, 0.3, 0.4});
  const auto right = model.rotated(true);
  EXPECT_EQ(right.quarterTurns, 1);
  EXPECT_NEAR(right.crop.x, 1 - 0.2 - 0.4, eps);
  EXPECT_NEAR(right.crop.y, 0.1, eps);
  EXPECT_NEAR(right.crop.width, 0.4, eps);
  EXPECT_EQ(model.rotated(false).quarterTurns, 3);
  auto around = model;
  for (int i = 0; i < 4; ++i) around = around.rotated(true);
  EXPECT_EQ(around.quarterTurns, 0);
  EXPECT_NEAR(around.crop.x, 0.1, eps);
  EXPECT_NEAR(around.crop.y, 0.2, eps);
  EXPECT_EQ(model.rotated(true).rotated(false).quarterTurns, 0);
}

TEST(CropEditorModelTest, PortableCropIsNoneForTheFullFrameWhateverTheLock) {
  const CropEditorModel full({6000, 4000}, std::nullopt);
  EXPECT_FALSE(full.portableCrop(CropAspectLock::threeTwo()));
  const auto turned = full.rotated(true).portableCrop(CropAspectLock::free());
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->rotationQuarterTurns, 1);
  EXPECT_FALSE(turned->aspectLock);
  const auto square = full.withAspect(CropAspectLock::square()).portableCrop(CropAspectLock::square());
  ASSERT_TRUE(square);
  EXPECT_EQ(square->aspectLock, CropAspectLock::square());
}

TEST(CropEditorModelTest, OutputSizeScalesToTheNativeImageAndSwapsForOddTurns) {
  const CropEditorModel preview({2400, 1600}, std::nullopt);
  EXPECT_EQ(preview.croppedPixelSize({6000, 4000}), (PhotoCropPixelSize{6000, 4000}));
  EXPECT_EQ(preview.rotated(true).croppedPixelSize({6000, 4000}), (PhotoCropPixelSize{4000, 6000}));
  EXPECT_EQ(preview.withCrop({0, 0, 0.5, 0.25}).croppedPixelSize({6000, 4000}),
            (PhotoCropPixelSize{3000, 1000}));
  EXPECT_EQ(preview.croppedPixelSize({0, 4000}), (PhotoCropPixelSize{0, 0}));
  EXPECT_EQ(preview.croppedPixelSize({std::numeric_limits<double>::infinity(), 1}),
            (PhotoCropPixelSize{0, 0}));
}

TEST(CropEditorModelTest, RatioTextAndTheImageTransform) {
  EXPECT_EQ(CropEditorModel::ratioText(3), "3");
  EXPECT_EQ(CropEditorModel::ratioText(2.0004), "2");
  EXPECT_EQ(CropEditorModel::ratioText(1.5), "1.5");
  EXPECT_EQ(CropEditorModel::ratioText(std::numeric_limits<double>::infinity()), "1");

  // The crop's corners land on the crop frame's corners.
  const auto model = CropEditorModel({600, 400}, std::nullopt).withCrop({0.5, 0, 0.5, 1}).rotated(true);
  const auto layout = CropScreenLayout::fitted(model, {0, 0, 1000, 1000}, 10);
  EXPECT_NEAR(layout.cropFrame.width / layout.cropFrame.height, 400.0 / 300.0, 1e-9);
  const auto t = model.imageTransform(layout);
  // Upright pixel (300, 0) is the right half's top-left; turned clockwise it is the crop's top-right.
  const auto p = t.map(300, 0);
  EXPECT_NEAR(p.x, layout.cropFrame.x + layout.cropFrame.width, 1e-6);
  EXPECT_NEAR(p.y, layout.cropFrame.y, 1e-6);
}

TEST(CropEditorModelTest, SessionRestoreCarriesRegionAndAspectOnlyToUncroppedPhotos) {
  const PhotoCropUnitRect region{0.2, 0.2, 0.4, 0.4};
  const auto carried =
      CropEditorSessionRestore::open({6000, 4000}, std::nullopt, CropAspectLock::fourThree(), region);
  EXPECT_EQ(carried.lock, CropAspectLock::fourThree());
  EXPECT_NEAR(pixelAspect(carried.model), 4.0 / 3.0, 1e-4);
  EXPECT_NEAR(carried.model.crop.x + carried.model.crop.width / 2, 0.4, 1e-6);

  const auto own = PhotoCropGeometry::edges(0, 0, 0.5, 0.5, 0, 0, CropAspectLock::square());
  const auto kept = CropEditorSessionRestore::open({6000, 4000}, own, CropAspectLock::fourThree(), region);
  EXPECT_EQ(kept.lock, CropAspectLock::square());
  EXPECT_NEAR(kept.model.crop.width, 0.5, eps);

  const auto plain =
      CropEditorSessionRestore::open({6000, 4000}, std::nullopt, CropAspectLock::free(), region);
  EXPECT_EQ(plain.lock, CropAspectLock::free());
  EXPECT_NEAR(plain.model.crop.width, 0.4, eps);

  using CropEditorSessionRestore::carriedRegion;
  EXPECT_EQ(carriedRegion(PhotoCropUnitRect{0.5, 0.5, -0.25, -0.25}),
            (PhotoCropUnitRect{0.25, 0.25, 0.25, 0.25}));
  const auto clipped = carriedRegion(PhotoCropUnitRect{0.8, 0.8, 0.5, 0.5});
  ASSERT_TRUE(clipped);
  EXPECT_NEAR(clipped->width, 0.2, eps);
  EXPECT_NEAR(clipped->x, 0.8, eps);
  EXPECT_FALSE(carriedRegion(PhotoCropUnitRect{0.1, 0.1, 0.005, 0.5}));
  EXPECT_FALSE(carriedRegion(PhotoCropUnitRect{0, 0, 1, 1}));
  EXPECT_FALSE(carriedRegion(std::nullopt));
}

}  // namespace
}  // namespace kelmora
