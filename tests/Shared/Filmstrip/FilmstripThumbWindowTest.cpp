// Guards against a thumbnail window that wants the wrong photos, re-requests photos it already wanted,
// puts off-screen work ahead of on-screen work, warms up in the wrong order, or takes a cleared crop's
// thumbnail from a viewer bitmap that is cropped, a placeholder, of another edit or too small.
#include "Shared/Filmstrip/FilmstripThumbWindow.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Shared/Filmstrip/FilmstripThumbSupplyPlan.hpp"
#include "Shared/Filmstrip/ShootingClearedCropFilmstripThumb.hpp"
#include "Shared/Filmstrip/ShootingThumbLayer.hpp"

namespace kelmora {
namespace {

using IDs = std::vector<std::string>;
using Set = std::set<std::string>;

IDs numbered(int n) {
  IDs ids;
  for (int i = 0; i < n; ++i) ids.push_back(fmt::format("p{}", i));
  return ids;
}

// Both ends are included, and lo greater than hi gives an empty set. The subscript is not checked,
// so callers must keep lo and hi inside the strip.
Set positions(const IDs& ids, int lo, int hi) {
  Set set;
  for (int i = lo; i <= hi; ++i) set.insert(ids[static_cast<std::size_t>(i)]);
  return set;
}

struct WindowCase {
  int first, count, lo, hi;  // lo > hi: empty
};

TEST(FilmstripThumbWindowTest, DesiredWindowIsTheVisibleRowsWidenedByFourClampedToTheStrip) {
  const IDs ids = numbered(10);
  // The start is clamped into the strip before the window is widened by four. Rows 0 to 2 become 0
  // to 6, 8 to 12 are cut to 8 and 9 and become 4 to 9, a start of 25 becomes 9 and gives 5 to 9,
  // and a start of -3 becomes 0 and gives 0 to 5. A count of 0 wants nothing, not even the margin.
  for (const WindowCase c :
       {WindowCase{0, 3, 0, 6}, {8, 5, 4, 9}, {25, 2, 5, 9}, {-3, 2, 0, 5}, {4, 0, 1, 0}}) {
    const Set want = c.lo > c.hi ? Set{} : positions(ids, c.lo, c.hi);
    EXPECT_EQ(FilmstripThumbWindow::desiredPhotoIDs(ids, c.first, c.count), want)
        << c.first << "," << c.count;
  }
  EXPECT_TRUE(FilmstripThumbWindow::desiredPhotoIDs({}, 0, 5).empty());
  // Each visible photo is widened by itself and the results are merged: 4 to 6 around p5 and 2 to
  // 4 around p3 make 2 to 6. A negative margin counts as 0, and an ID outside the strip adds
  // nothing.
  EXPECT_EQ(FilmstripThumbWindow::desiredIDs(ids, {"p5", "p3"}, 1), positions(ids, 2, 6));
  EXPECT_EQ(FilmstripThumbWindow::desiredIDs(ids, {"p0"}, -2), Set{"p0"});
  EXPECT_TRUE(FilmstripThumbWindow::desiredIDs(ids, {"zz"}, 4).empty());
}

TEST(FilmstripThumbWindowTest, RequestsKeepDisplayOrderAndSkipWhatWasWantedBefore) {
  const IDs ids = numbered(6);
  // p0 and p2 drop out because they are already in one of the other sets. The rest comes back in
  // strip order, p1 before p4.
  EXPECT_EQ(FilmstripThumbWindow::requestIDs(ids, {"p4", "p1", "p2", "p0"}, {"p0"}, {}, {"p2"}),
            (IDs{"p1", "p4"}));
  // The order of the queue survives, not the order of the set, so c stays ahead of b.
  EXPECT_EQ(FilmstripThumbWindow::keptQueuedIDs({"c", "a", "b"}, {"b", "c"}), (IDs{"c", "b"}));
  // A photo is orphaned only when none of the three sets holds it. a, b and c are each covered by
  // a different one, which leaves d.
  EXPECT_EQ(FilmstripThumbWindow::orphanedOnScreenIDs({"a", "b", "c", "d"}, {"a"}, {"b"}, {"c"}), Set{"d"});
  EXPECT_EQ(FilmstripThumbWindow::retainedIDs({"a"}, {"b"}), (Set{"a", "b"}));
}

TEST(FilmstripThumbWindowTest, OnScreenQueuedPhotosGoFirstInOnScreenOrder) {
  // "x" is on screen but not queued, so it is skipped and not added to the queue. The off-screen a
  // and c keep their queue order behind d and b.
  EXPECT_EQ(FilmstripThumbWindow::prioritized({"a", "b", "c", "d"}, {"d", "x", "b"}),
            (IDs{"d", "b", "a", "c"}));
  EXPECT_EQ(FilmstripThumbWindow::prioritized({}, {"a"}), IDs{});
}

TEST(FilmstripThumbWindowTest, WarmupSpiralsOutFromTheCentreLaterPhotoFirst) {
  const IDs ids{"a", "b", "c", "d", "e"};
  // From index 2 the order is +1, -1, +2, -2, cut after four photos, so "a" is left out.
  EXPECT_EQ(FilmstripThumbWindow::warmupIDs(ids, 2, 4), (IDs{"c", "d", "b", "e"}));
  // Nothing lies before index 0, so the walk goes on in one direction and still fills all three
  // places.
  EXPECT_EQ(FilmstripThumbWindow::warmupIDs(ids, 0, 3), (IDs{"a", "b", "c"}));
  // A centre past the end is clamped to the last photo, so 9 becomes 4 and the walk starts at "e".
  EXPECT_EQ(FilmstripThumbWindow::warmupIDs(ids, 9, 2), (IDs{"e", "d"}));
  // A limit beyond the strip gives each photo once, without repeats or padding.
  EXPECT_EQ(FilmstripThumbWindow::warmupIDs(ids, 2, 50), (IDs{"c", "d", "b", "e", "a"}));
  EXPECT_TRUE(FilmstripThumbWindow::warmupIDs(ids, 2, 0).empty());
}

TEST(FilmstripThumbWindowTest, SortPlanSplitsTheWantedWindowIntoMemoryHitsAndRequests) {
  const IDs ids = numbered(12);
  // Row 6 alone, widened by four on each side, gives positions 2 to 10. p11 is in memory but
  // outside this window, so it appears in neither list.
  const auto plan = FilmstripThumbWindow::sortPlan(ids, 6, 1, {"p3", "p7", "p11"});
  EXPECT_EQ(plan.visibleWindow, (IDs{"p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10"}));
  EXPECT_EQ(plan.ramHits, (IDs{"p3", "p7"}));
  // Hits and requests split the window with no overlap: two hits and seven requests make up its
  // nine photos, and both keep strip order.
  EXPECT_EQ(plan.requests, (IDs{"p2", "p4", "p5", "p6", "p8", "p9", "p10"}));
}

TEST(FilmstripThumbWindowTest, SupplyAndLayerDecisionsTakeTheCheapestSourceFirst) {
  using S = FilmstripThumbSupply;
  // The order of the checks matters. A thumbnail in memory wins even though the other two flags
  // are also true, and a photo already being waited for is not requested again.
  EXPECT_EQ(FilmstripThumbSupplyPlan::action(true, true, true), S::deliverRAM);
  EXPECT_EQ(FilmstripThumbSupplyPlan::action(false, true, true), S::waitInFlight);
  EXPECT_EQ(FilmstripThumbSupplyPlan::action(false, true, false), S::waitQueued);
  EXPECT_EQ(FilmstripThumbSupplyPlan::action(false, false, false), S::request);
  EXPECT_EQ(ShootingThumbLayers::resolve(false, false, true), ShootingThumbLayer::libraryThumbnail);
  EXPECT_TRUE(ShootingThumbLayers::readsLibraryVolume(ShootingThumbLayer::original));
  EXPECT_FALSE(ShootingThumbLayers::readsLibraryVolume(ShootingThumbLayer::localCache));
  // The first flag is a precondition: without it there is no source, even when both others are
  // true. With it, the disk serves once the second flag is false.
  EXPECT_EQ(ShootingThumbSources::resolve(false, true, true), std::nullopt);
  EXPECT_EQ(ShootingThumbSources::resolve(true, false, true), ShootingThumbSource::disk);
}

TEST(FilmstripThumbWindowTest, AClearedCropBakesFromTheViewerOnlyFromALargeEnoughFullFrameOfTheEdit) {
  struct Case {
    const char* name;
    std::int64_t longEdge;
    bool cropBaked, placeholder, editMatches;
    std::int64_t minimum;
    bool bakes;
  };
  // Each refusal up to "another edit" changes one value of the accepted first case, so a failure
  // points to one condition. The minimum itself is accepted, 512 but not 511. A minimum of 0 would
  // let an empty bitmap through, so at least one pixel is required as well.
  const Case cases[] = {
      {"full frame of the edit", 3000, false, false, true, 512, true},
      {"exactly the minimum", 512, false, false, true, 512, true},
      {"below the minimum", 511, false, false, true, 512, false},
      {"crop-baked", 3000, true, false, true, 512, false},
      {"a placeholder", 3000, false, true, true, 512, false},
      {"another edit", 3000, false, false, false, 512, false},
      {"minimum 0 still needs a pixel", 0, false, false, true, 0, false},
      {"minimum 0, one pixel", 1, false, false, true, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShootingClearedCropFilmstripThumb::canBakeFromViewer(c.longEdge, c.cropBaked, c.placeholder,
                                                                   c.editMatches, c.minimum),
              c.bakes)
        << c.name;
  }
}

}  // namespace
}  // namespace kelmora
