// Guards against a crop editor that shows empty corners or loses the selected part of the photo: a
// search that leaves the cover rule, a turn that selects another region, an aspect change that ignores
// the lock, a crop that shrinks below 1 % of a side, a stored crop that drifts when a session only
// opens and saves it, and coordinate conversions that do not invert each other.

#include "Shared/Crop/CropEditorModel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "Shared/Crop/CropEditorSessionRestore.hpp"

namespace kelmora {
namespace {

constexpr double eps = 1e-6;
constexpr double inf = std::numeric_limits<double>::infinity();

// The model stores its straighten angle in degrees, while `covered` takes radians, so the helper
// below must convert before it asks.
double radians(double degrees) {
  return degrees * std::numbers::pi / 180;
}

// The invariant every operation must keep, checked independently of the model's own helpers.
::testing::AssertionResult coveredAndLargeEnough(const CropEditorModel& m) {
  const auto& c = m.crop;
  // The crop's fractions refer to the image after its quarter turns, so the check needs
  // `turnedSize()`, not `imageSize`. With the upright size, a 4000 x 3000 photo turned once would
  // be tested against swapped sides.
  if (!CropEditorModel::covered(c, m.turnedSize(), radians(m.straightenAngle), 1e-6))
    return ::testing::AssertionFailure() << "not covered: " << c.x << ' ' << c.y << ' ' << c.width << ' '
                                         << c.height << " at " << m.straightenAngle;
  // The slack of 1e-12 lets a crop that was clamped to exactly 1 % pass despite rounding in the
  // last digits.
  if (c.width < 0.01 - 1e-12 || c.height < 0.01 - 1e-12)
    return ::testing::AssertionFailure() << "too small: " << c.width << " x " << c.height;
  if (m.quarterTurns < 0 || m.quarterTurns > 3)
    return ::testing::AssertionFailure() << "turns " << m.quarterTurns;
  return ::testing::AssertionSuccess();
}

// `what` labels the four checks when a caller loops over cases; a single comparison can leave it
// empty.
void expectRect(const PhotoCropUnitRect& actual, const PhotoCropUnitRect& expected, double tolerance,
                const std::string& what = {}) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.width, expected.width, tolerance) << what;
  EXPECT_NEAR(actual.height, expected.height, tolerance) << what;
}

TEST(CropEditorModelTest, BuildsFromTheStoredCropOrTheFullFrame) {
  const CropEditorModel none({4000, 3000}, std::nullopt);
  EXPECT_EQ(none.crop, (PhotoCropUnitRect{0, 0, 1, 1}));
  EXPECT_EQ(none.quarterTurns, 0);
  EXPECT_EQ(none.straightenAngle, 0);
  EXPECT_TRUE(none.pinnedToCover);
  // Sides of zero or less become 1 pixel, so later divisions by a side have a usable divisor.
  EXPECT_EQ(CropEditorModel({0, -3}, std::nullopt).imageSize, (PhotoCropPixelSize{1, 1}));

  // Five quarter turns reduce to 5 mod 4 = 1. The four edges become origin and size: 0.6 - 0.1 =
  // 0.5 wide and 0.7 - 0.2 = 0.5 high.
  const CropEditorModel part({6000, 4000}, PhotoCropGeometry::edges(0.1, 0.2, 0.6, 0.7, 0, 5));
  EXPECT_EQ(part.quarterTurns, 1);
  expectRect(part.crop, {0.1, 0.2, 0.5, 0.5}, 1e-15);
  EXPECT_FALSE(part.pinnedToCover);

  // A straightened full frame is not covered: it becomes the largest centred crop of the image's aspect.
  const CropEditorModel tilted({4000, 3000}, PhotoCropGeometry::edges(0, 0, 1, 1, 10, 0));
  EXPECT_TRUE(coveredAndLargeEnough(tilted));
  EXPECT_TRUE(tilted.pinnedToCover);
  // At 10 degrees the height is the limit: a 4:3 crop of width w needs w (sin 10° + 0.75 cos 10°)
  // ≤ 3000, so w is about 3288 pixels, or 0.82 of the width.
  EXPECT_LT(tilted.crop.width, 0.9);
  EXPECT_NEAR(tilted.crop.midX(), 0.5, 1e-6);
  EXPECT_NEAR(tilted.crop.midY(), 0.5, 1e-6);
  EXPECT_NEAR(tilted.pixelAspect(tilted.crop), 4.0 / 3.0, 1e-4);
  // At the limit: one percent larger about the centre shows a corner.
  const auto& c = tilted.crop;
  // Half of 1.01 is 0.505, so this rectangle keeps the centre and grows evenly on both sides.
  // Without this check, a crop far smaller than the limit would pass the assertions above.
  EXPECT_FALSE(tilted.covers(
      {c.midX() - c.width * 0.505, c.midY() - c.height * 0.505, c.width * 1.01, c.height * 1.01}));
}

TEST(CropEditorModelTest, MaximumCoveredIsTheLargestCentredRectangleOfTheAspect) {
  const CropEditorModel model({4000, 3000}, std::nullopt);
  const auto square = model.maximumCovered(1);
  // The full height of 3000 pixels gives a 3000 pixel wide square, which is 0.75 of 4000; the
  // remaining 0.25 is split into 0.125 on either side.
  expectRect(square, {0.125, 0, 0.75, 1}, 1e-6);
  // The photo's own aspect on a level photo is exactly the full frame, so a lock to it stores nothing.
  EXPECT_EQ(model.maximumCovered(4.0 / 3), (PhotoCropUnitRect{0, 0, 1, 1}));
  // An empty result means there is nothing to store. It depends on the exact equality above: a
  // maximum that came out a hair below 1 would look like a real crop.
  EXPECT_FALSE(model.withAspect(CropAspectLock::original()).portableCrop(CropAspectLock::original()));
  EXPECT_FALSE(model.withAspect(CropAspectLock::fourThree()).portableCrop(CropAspectLock::fourThree()));
  const auto wide = model.maximumCovered(2);
  // Here the width is the limit: 4000 / 2 = 2000 pixels of height, or 2/3 of 3000, which leaves
  // 1/6 above and below.
  expectRect(wide, {0, 1.0 / 6, 1, 2.0 / 3}, 1e-6);
  // A degenerate aspect still gives a covered rectangle of at least the minimum size.
  for (const double p : {0.0, -1.0, 1e-9, 1e9}) {
    // The copy takes the computed rectangle directly, without passing through `withCrop`, so the
    // helper judges what `maximumCovered` itself returned. Aspects of 1e-9 and 1e9 would otherwise
    // give slivers thinner than 1 %.
    auto m = model;
    m.crop = model.maximumCovered(p);
    EXPECT_TRUE(coveredAndLargeEnough(m)) << p;
  }
}

TEST(CropEditorModelTest, FitShrinksThenMovesThenFallsBackToTheMaximum) {
  // A tilt is needed to make the cases hard: on a level photo the full frame would already be
  // covered and `fit` would have nothing to shrink.
  const CropEditorModel tilted =
      CropEditorModel({4000, 3000}, std::nullopt).withStraighten(10, CropAspectLock::free());
  const struct {
    const char* name;
    PhotoCropUnitRect proposed;
  } cases[] = {
      {"inside stays", {0.3, 0.3, 0.2, 0.2}}, {"full frame", {0, 0, 1, 1}},
      {"corner", {0, 0, 0.4, 0.4}},           {"outside", {1.5, 1.5, 0.2, 0.2}},
      {"inverted", {0.6, 0.6, -0.3, -0.3}},   {"not a number", {std::nan(""), 0.2, inf, 0.3}},
  };
  for (const auto& c : cases) {
    auto m = tilted;
    // The raw result goes straight into the copy, so no other operation can repair it before the
    // check. Negative sizes, a position wholly off the image and non-finite numbers must all come
    // out as a usable crop.
    m.crop = tilted.fit(c.proposed);
    EXPECT_TRUE(coveredAndLargeEnough(m)) << c.name;
  }
  // Exact equality is intended: a proposal that already obeys the rules comes back with the same
  // numbers, not as the result of a search that lands close by.
  EXPECT_EQ(tilted.fit({0.3, 0.3, 0.2, 0.2}), (PhotoCropUnitRect{0.3, 0.3, 0.2, 0.2}));
}

TEST(CropEditorModelTest, PinnedMeansWithinOnePercentOfTheMaximum) {
  const CropEditorModel full({4000, 3000}, std::nullopt);
  // The maximum on this level photo is the full frame, so a size of 0.993 lies within one percent
  // of it, while 0.96 on the next line does not.
  EXPECT_TRUE(full.withCrop({0.004, 0.004, 0.993, 0.993}).pinnedToCover);
  EXPECT_FALSE(full.withCrop({0.02, 0.02, 0.96, 0.96}).pinnedToCover);
  EXPECT_TRUE(full.isAtCoverLimit());
  EXPECT_TRUE(full.cropIsInsideImage());
}

TEST(CropEditorModelTest, AspectLocksReshapeAboutTheCentreKeepingTheRelativeSize) {
  const CropEditorModel full({4000, 3000}, std::nullopt);
  // Choosing the free lock leaves the whole model alone, including the pin. It is tried on a
  // pinned and an unpinned model, because equality covers that flag too.
  EXPECT_EQ(full.withAspect(CropAspectLock::free()), full);
  auto unpinned = full.withCrop({0.1, 0.1, 0.5, 0.5});
  EXPECT_EQ(unpinned.withAspect(CropAspectLock::free()), unpinned);
  // A ratio with a zero term gives no usable aspect, so the request is ignored and the crop stays
  // as it is.
  EXPECT_EQ(full.withAspect(CropAspectLock::ratio(0, 3)), full);

  const auto square = full.withAspect(CropAspectLock::square());
  expectRect(square.crop, {0.125, 0, 0.75, 1}, 1e-6);
  EXPECT_TRUE(square.pinnedToCover);

  const struct {
    CropAspectLock lock;
    double aspect;
  } cases[] = {{CropAspectLock::sixteenNine(), 16.0 / 9},
               {CropAspectLock::ratio(2, 3), 2.0 / 3},
               {CropAspectLock::original(), 4.0 / 3}};
  for (const auto& c : cases) {
    const auto shaped = full.withAspect(c.lock);
    EXPECT_NEAR(shaped.pixelAspect(shaped.crop), c.aspect, 1e-4);
    EXPECT_TRUE(coveredAndLargeEnough(shaped));
  }
  // Half its own maximum width stays half the new maximum's width, about the same centre.
  const auto half = full.withCrop({0.25, 0.25, 0.5, 0.5}).withAspect(CropAspectLock::square());
  // The crop had half the full frame's width, and the largest square is 0.75 wide, so the result
  // is 0.5 * 0.75 = 0.375.
  EXPECT_NEAR(half.crop.width, 0.375, 1e-6);
  EXPECT_NEAR(half.crop.midX(), 0.5, 1e-6);
  EXPECT_NEAR(half.pixelAspect(half.crop), 1, 1e-4);
}

TEST(CropEditorModelTest, StraightenKeepsTheCentreAndTheSizeRelativeToTheLimit) {
  const CropEditorModel full({4000, 3000}, std::nullopt);
  const auto tilted = full.withStraighten(10, CropAspectLock::free());
  EXPECT_EQ(tilted.straightenAngle, 10);
  EXPECT_TRUE(coveredAndLargeEnough(tilted));
  EXPECT_TRUE(tilted.pinnedToCover);
  EXPECT_NEAR(tilted.pixelAspect(tilted.crop), 4.0 / 3, 1e-4);
  // Going back to level must restore the full frame. The size is kept relative to the limit at
  // each angle, so the shrink at 10 degrees is undone; a size kept in absolute fractions would
  // stay at about 0.82.
  const auto back = tilted.withStraighten(0, CropAspectLock::free());
  expectRect(back.crop, {0, 0, 1, 1}, 1e-6);
  // Angles are clamped to the range -45 to 45, and one that is not a number counts as level.
  EXPECT_EQ(full.withStraighten(60, CropAspectLock::free()).straightenAngle, 45);
  EXPECT_EQ(full.withStraighten(-90, CropAspectLock::free()).straightenAngle, -45);
  EXPECT_EQ(full.withStraighten(std::nan(""), CropAspectLock::free()).straightenAngle, 0);
  // Under a lock the angle change keeps the lock's aspect.
  const auto locked = full.withAspect(CropAspectLock::square()).withStraighten(20, CropAspectLock::square());
  EXPECT_NEAR(locked.pixelAspect(locked.crop), 1, 1e-4);
}

TEST(CropEditorModelTest, TurnsKeepTheSelectedRegionAndFourTurnsReturnTheStart) {
  const CropEditorModel model = CropEditorModel({6000, 4000}, std::nullopt).withCrop({0.1, 0.1, 0.3, 0.3});
  const auto right = model.rotated(true);
  EXPECT_EQ(right.quarterTurns, 1);
  // The top-left quarter moves to the top-right quarter.
  EXPECT_GT(right.crop.x, 0.5);
  EXPECT_LT(right.crop.maxY(), 0.5);
  // A clockwise turn sends the old bottom edge to the left side, so the new x is 1 - y - height =
  // 1 - 0.1 - 0.3 = 0.6, and the new y is the old x.
  expectRect(right.crop, {1 - 0.1 - 0.3, 0.1, 0.3, 0.3}, 1e-12);
  // A turn to the left from 0 wraps to 3, since the count must stay within 0 to 3.
  EXPECT_EQ(model.rotated(false).quarterTurns, 3);
  for (const bool clockwise : {true, false}) {
    // The tilted start matters because its crop must also satisfy the cover rule after each turn;
    // a fit that nudged it each time would add up to a visible drift after four.
    for (const auto& start : {model, model.withStraighten(12, CropAspectLock::free())}) {
      auto around = start;
      for (int i = 0; i < 4; ++i) around = around.rotated(clockwise);
      EXPECT_EQ(around.quarterTurns, 0);
      expectRect(around.crop, start.crop, 1e-6);
    }
  }
}

TEST(CropEditorModelTest, PortableCropAndPixelSizes) {
  const CropEditorModel full({4000, 3000}, std::nullopt);
  EXPECT_FALSE(full.portableCrop(CropAspectLock::original()));
  // A turn alone is worth storing even with the full frame selected. The free lock is written as
  // no lock at all.
  const auto turned = full.rotated(true).portableCrop(CropAspectLock::free());
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->rotationQuarterTurns, 1);
  EXPECT_FALSE(turned->aspectLock);
  // Unlike the 4:3 lock on this 4:3 photo, a square lock really cuts something off, so both the
  // crop and its lock are stored.
  const auto square = full.withAspect(CropAspectLock::square()).portableCrop(CropAspectLock::square());
  ASSERT_TRUE(square);
  EXPECT_EQ(square->aspectLock, CropAspectLock::square());

  const auto half = PhotoCropGeometry::edges(0.5, 0, 1, 1, 0, 0);
  EXPECT_EQ(CropEditorModel::displayPixelSize({4000, 3000}, half), (PhotoCropPixelSize{2000, 3000}));
  // The turn comes first and makes the image 3000 x 4000; the left half of that is 1500 x 4000.
  EXPECT_EQ(CropEditorModel::displayPixelSize({4000, 3000}, PhotoCropGeometry::edges(0, 0, 0.5, 1, 0, 1)),
            (PhotoCropPixelSize{1500, 4000}));
  // With a side of just 1 pixel the size is passed through and the crop is not applied, which
  // would otherwise give 0.5 x 500.
  EXPECT_EQ(CropEditorModel::viewerPixelSize({1, 500}, half), (PhotoCropPixelSize{1, 500}));
  EXPECT_EQ(CropEditorModel::viewerPixelSize({4000, 3000}, std::nullopt), (PhotoCropPixelSize{4000, 3000}));
  EXPECT_EQ(CropEditorModel::viewerPixelSize({4000, 3000}, half), (PhotoCropPixelSize{2000, 3000}));

  // The model is built on a small preview, yet the pixel size is asked for the full photo. Since
  // the crop is held in fractions, it applies to either size.
  const CropEditorModel preview({2400, 1600}, std::nullopt);
  EXPECT_EQ(preview.croppedPixelSize({6000, 4000}), (PhotoCropPixelSize{6000, 4000}));
  EXPECT_EQ(preview.rotated(true).croppedPixelSize({6000, 4000}), (PhotoCropPixelSize{4000, 6000}));
  // Half of 6000 is 3000 and a quarter of 4000 is 1000.
  EXPECT_EQ(preview.withCrop({0, 0, 0.5, 0.25}).croppedPixelSize({6000, 4000}),
            (PhotoCropPixelSize{3000, 1000}));
  // An unusable size gives 0 x 0 here, whereas the constructor raises such sides to 1 pixel.
  EXPECT_EQ(preview.croppedPixelSize({0, 0}), (PhotoCropPixelSize{0, 0}));
  EXPECT_EQ(preview.croppedPixelSize({inf, 1}), (PhotoCropPixelSize{0, 0}));
}

TEST(CropEditorModelTest, CoordinateConversionsInvertEachOtherInEveryTurn) {
  for (int turns = 0; turns < 4; ++turns) {
    CropEditorModel m({4000, 3000}, PhotoCropGeometry::edges(0.2, 0.1, 0.7, 0.9, 0, turns));
    // The point lies off the centre on both axes, so a swapped or mirrored axis moves it. The unit
    // point below is nearly the same place: 1000 / 4000 = 0.25 and 250 / 3000 ≈ 0.0833.
    const PhotoCropPoint pixel{1000, 250};
    const PhotoCropPoint u = m.aabbUnit(pixel);
    const PhotoCropPoint back = m.orientedPixel(u);
    EXPECT_NEAR(back.x, pixel.x, 1e-9) << turns;
    EXPECT_NEAR(back.y, pixel.y, 1e-9) << turns;
    const PhotoCropPoint oriented{0.25, 0.0833};
    // `viewUnit` measures inside the crop and `orientedUnit` leads back to the upright photo, so
    // this round trip also involves the crop's origin and size, not just the turn.
    const PhotoCropPoint again = m.orientedUnit(m.viewUnit(oriented));
    EXPECT_NEAR(again.x, oriented.x, 1e-12) << turns;
    EXPECT_NEAR(again.y, oriented.y, 1e-12) << turns;
    // The crop's top-left is view unit (0, 0).
    const PhotoCropPoint corner = m.viewUnit(m.orientedUnit({0, 0}));
    EXPECT_NEAR(corner.x, 0, 1e-12);
    EXPECT_NEAR(corner.y, 0, 1e-12);
  }
  // One clockwise turn: the upright top-left corner goes to the turned image's top-right.
  const CropEditorModel turned({4000, 3000}, PhotoCropGeometry::edges(0, 0, 1, 1, 0, 1));
  const PhotoCropPoint topRight = turned.straightenedPixel({0, 0});
  // The turned image is 3000 pixels wide, so its right edge is at x = 3000, not 4000.
  EXPECT_EQ(topRight.x, 3000);
  EXPECT_EQ(topRight.y, 0);
}

TEST(CropEditorModelTest, RatioText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{1.5, "1.5"}, {16.0004, "16"}, {3, "3"}, {inf, "1"}, {std::nan(""), "1"}, {1e30, "1e+30"}};
  for (const auto& c : cases) EXPECT_EQ(CropEditorModel::ratioText(c.value), c.text) << c.value;
}

// Every operation on every combination of angle, turns, lock and image shape keeps the cover rule and
// the minimum size.
TEST(CropEditorModelTest, EveryOperationKeepsTheCropCoveredOverAnExhaustiveGrid) {
  // The 1:5 lock is far from all three image shapes and pushes the crop towards the minimum width.
  const CropAspectLock locks[] = {CropAspectLock::free(),      CropAspectLock::original(),
                                  CropAspectLock::square(),    CropAspectLock::threeTwo(),
                                  CropAspectLock::ratio(1, 5), CropAspectLock::sixteenNine()};
  const PhotoCropPixelSize sizes[] = {{4000, 3000}, {1200, 5000}, {6000, 1000}};
  int checked = 0;
  for (const auto size : sizes) {
    for (int angle = -45; angle <= 45; angle += 5) {
      for (int turns = 0; turns < 4; ++turns) {
        for (const auto& lock : locks) {
          const std::string where = std::to_string(static_cast<int>(size.width)) + "x" +
                                    std::to_string(static_cast<int>(size.height)) + " angle " +
                                    std::to_string(angle) + " turns " + std::to_string(turns);
          // At steep angles this stored crop is not covered, so opening it already has to shrink
          // it. At 45 degrees on 4000 x 3000 it measures 3400 x 2250 pixels and would span about
          // 3995 pixels of height, more than the 3000 available.
          const CropEditorModel opened(size, PhotoCropGeometry::edges(0.05, 0.1, 0.9, 0.85, angle, turns));
          const CropEditorModel shaped = opened.withAspect(lock);
          // The order matters when reading a failure: the message prints the index into this
          // array, so "op 5" is the threefold zoom-in.
          const CropEditorModel results[] = {
              opened,
              shaped,
              shaped.withStraighten(-angle / 2.0, lock),
              shaped.rotated(true),
              shaped.rotated(false),
              shaped.zoomed(3, {0.9, 0.1}, lock),
              shaped.zoomed(0.2, {0.1, 0.9}, lock),
              shaped.zoomed(1000, {0.5, 0.5}, lock),
              shaped.panned({0.7, -0.4}),
              shaped.centeredOn({1.5, -0.5}),
              shaped.resized(shaped.crop, CropHandle::bottomRight, {0.8, 0.6}, lock),
              shaped.resized(shaped.crop, CropHandle::topLeft, {0.9, 0.9}, lock),
              shaped.resized(shaped.crop, CropHandle::left, {-1, 0}, lock),
          };
          // The loop variable must stay a reference, because the index in the message is computed
          // from its address within the array.
          for (const auto& r : results) {
            ASSERT_TRUE(coveredAndLargeEnough(r)) << where << " op " << (&r - results);
            ++checked;
          }
        }
      }
    }
  }
  // The product is 17784: 3 sizes, 19 angles from -45 to 45 in steps of 5, 4 turns, 6 locks and 13
  // results. It fails if a loop silently runs short, and must be updated whenever a list above
  // changes.
  EXPECT_EQ(checked, 3 * 19 * 4 * 6 * 13);
}

// A session that only opens and saves a stored crop writes the very same numbers back.
TEST(CropEditorModelTest, AnUntouchedStoredCropSavesBackBitForBit) {
  // Thirds, sevenths and long decimals have no exact binary form, so any recomputation tends to
  // show in the last bit. The last entry has both sides right at the 1 % minimum, where a clamp
  // could alter it.
  const PhotoCropGeometry stored[] = {
      PhotoCropGeometry::edges(0.1, 0.2, 0.7, 0.9, 0, 0),
      PhotoCropGeometry::edges(0.123456789012345, 0.0987654321, 0.876543219876, 0.7000000000000001, 0, 1),
      PhotoCropGeometry::edges(0.3, 0.3, 0.6, 0.6, 7.25, 2, CropAspectLock::square()),
      PhotoCropGeometry::edges(1.0 / 3, 1.0 / 7, 2.0 / 3, 6.0 / 7, -3.3, 3, CropAspectLock::original()),
      PhotoCropGeometry::edges(0.0000001, 0.99, 0.0100001, 1, 0, 0),
  };
  for (const auto& crop : stored) {
    // The comparison is made with the form that `stored` returns, not with the raw entry, so that
    // any normalisation there does not count as drift.
    const auto expected = PhotoCropGeometry::stored(crop);
    ASSERT_TRUE(expected);
    for (const PhotoCropPixelSize size : {PhotoCropPixelSize{4000, 3000}, PhotoCropPixelSize{3024, 4032}}) {
      const auto opened = CropEditorSessionRestore::open(size, expected);
      // A precondition for the exact comparison: a crop outside the image would have to be
      // refitted on opening and could not keep its numbers.
      ASSERT_TRUE(opened.model.cropIsInsideImage()) << crop.cacheToken();
      const auto saved = CropEditorSessionRestore::save(opened.model, opened.aspectLock);
      ASSERT_TRUE(saved);
      EXPECT_EQ(*saved, *expected) << crop.cacheToken();
      // The model holds an origin and a size, while the stored form has edges. A right edge
      // rebuilt as x + width can differ from the original in its last bit, hence the exact check
      // on both far edges.
      EXPECT_EQ(saved->right, expected->right);
      EXPECT_EQ(saved->bottom, expected->bottom);
    }
  }
}

TEST(CropEditorModelTest, SessionRestoreCarriesRegionAndAspectOnlyToUncroppedPhotos) {
  const PhotoCropUnitRect region{0.2, 0.2, 0.4, 0.4};
  const auto carried =
      CropEditorSessionRestore::open({6000, 4000}, std::nullopt, CropAspectLock::fourThree(), region);
  EXPECT_EQ(carried.aspectLock, CropAspectLock::fourThree());
  EXPECT_NEAR(carried.model.pixelAspect(carried.model.crop), 4.0 / 3, 1e-4);
  // The region spans 0.2 to 0.6, so its centre is 0.4. Its 2400 x 1600 pixels are 3:2, and the
  // reshape to 4:3 happens about that centre.
  EXPECT_NEAR(carried.model.crop.midX(), 0.4, 1e-6);

  const auto own = PhotoCropGeometry::edges(0, 0, 0.5, 0.5, 0, 0, CropAspectLock::square());
  const auto kept = CropEditorSessionRestore::open({6000, 4000}, own, CropAspectLock::fourThree(), region);
  EXPECT_EQ(kept.aspectLock, CropAspectLock::square());
  // The photo's own crop wins over the carried region, whose width is 0.4. It also stays unshaped:
  // 3000 x 2000 pixels is not square, yet opening under its square lock leaves the width at
  // exactly 0.5.
  EXPECT_EQ(kept.model.crop.width, 0.5);

  const auto plain =
      CropEditorSessionRestore::open({6000, 4000}, std::nullopt, CropAspectLock::free(), region);
  EXPECT_EQ(plain.aspectLock, CropAspectLock::free());
  expectRect(plain.model.crop, region, 1e-15);

  // A square lock without a region: the largest square, as the full frame was the largest of its aspect.
  const auto squared =
      CropEditorSessionRestore::open({4000, 3000}, std::nullopt, CropAspectLock::square(), std::nullopt);
  expectRect(squared.model.crop, {0.125, 0, 0.75, 1}, 1e-6);

  using CropEditorSessionRestore::carriedRegion;
  // A width of 0.005 is under the 1 % minimum, so there is no region to carry.
  EXPECT_FALSE(carriedRegion(PhotoCropUnitRect{0.2, 0.2, 0.005, 0.5}));
  // The part outside the image is cut off: -0.5 to 0.5 becomes 0 to 0.5 on both axes.
  EXPECT_EQ(carriedRegion(PhotoCropUnitRect{-0.5, -0.5, 1, 1}), (PhotoCropUnitRect{0, 0, 0.5, 0.5}));
  // A full frame selects nothing in particular and is treated like no region.
  EXPECT_FALSE(carriedRegion(PhotoCropUnitRect{0, 0, 1, 1}));
  // Negative sizes are turned round first: from 0.5 back by 0.25 gives an origin of 0.25 and a
  // size of 0.25.
  EXPECT_EQ(carriedRegion(PhotoCropUnitRect{0.5, 0.5, -0.25, -0.25}),
            (PhotoCropUnitRect{0.25, 0.25, 0.25, 0.25}));
  EXPECT_FALSE(carriedRegion(std::nullopt));
}

TEST(CropEditorModelTest, InteractionsApplyTheLockAndTheAngle) {
  const auto model = CropEditorModel({4000, 3000}, std::nullopt);
  const auto freed = CropEditorAspectInteraction::apply(model, CropAspectLock::free());
  // This differs from `withAspect`, which leaves the pin alone for a free lock: here the choice
  // releases the pin while the crop keeps its numbers.
  EXPECT_FALSE(freed.model.pinnedToCover);
  EXPECT_EQ(freed.model.crop, model.crop);
  const auto centred =
      CropEditorAspectInteraction::apply(model, CropAspectLock::square(), PhotoCropPoint{0.9, 0.5}, true);
  // The largest square is 0.75 wide, so centred on 0.9 it would reach 1.275; it stops with its
  // left edge at 0.25.
  EXPECT_NEAR(centred.model.crop.maxX(), 1, 1e-6);  // moved right as far as the image allows
  const auto straightened = CropEditorStraightenInteraction::apply(model, CropAspectLock::square(), 5);
  EXPECT_EQ(straightened.model.straightenAngle, 5);
  // The lock is handed back with the new model, so a caller can take both from the one result.
  EXPECT_EQ(straightened.aspectLock, CropAspectLock::square());
}

}  // namespace
}  // namespace kelmora
