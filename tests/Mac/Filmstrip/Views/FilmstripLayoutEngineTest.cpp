// Guards against a strip laid out with the wrong number of columns or cell size for its width, cells that
// do not follow their photo's aspect and orientation, a folded group that keeps its cells or loses its
// header, a pinned header that covers the next section, and arrow steps that leave the strip or land in a
// folded group.
#include "Mac/Filmstrip/Views/FilmstripLayoutEngine.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelmora {
namespace {

using Engine = FilmstripLayoutEngine;

Engine::Input strip(FilmstripPlacement placement, double extent, int columns, int photos) {
  Engine::Input input;
  input.placement = placement;
  input.extent = extent;
  input.columnsPreference = columns;
  for (int i = 0; i < photos; ++i) input.photos.push_back({fmt::format("p{}", i), 300, 200, 1});
  return input;
}

TEST(FilmstripLayoutEngine, ColumnsAndCellSizeFollowTheStripsWidth) {
  struct Case {
    FilmstripPlacement placement;
    double extent;
    int preference;
    int columns;
    double cell;
  };
  const Case cases[] = {
      {FilmstripPlacement::leading, 300, 2, 2, 139},  // floor((300 - 22) / 2)
      {FilmstripPlacement::leading, 220, 2, 2, 99},
      {FilmstripPlacement::leading, 219, 2, 1, 203},
      {FilmstripPlacement::leading, 300, 1, 1, 284},
      {FilmstripPlacement::leading, 60, 2, 1, 48},   // never below the minimum
      {FilmstripPlacement::bottom, 300, 2, 1, 284},  // a bottom strip is one row
  };
  for (const auto& c : cases) {
    const Engine engine(strip(c.placement, c.extent, c.preference, 5));
    EXPECT_EQ(engine.columns(), c.columns) << c.extent;
    EXPECT_EQ(engine.cellSize(), c.cell) << c.extent;
  }
  // Two columns side by side, the next row one cell and the spacing further.
  const Engine two(strip(FilmstripPlacement::leading, 300, 2, 3));
  EXPECT_EQ(two.cellFrame(0)->y, two.cellFrame(1)->y);
  EXPECT_EQ(two.cellFrame(1)->x, 8 + 139 + 6);
  EXPECT_EQ(two.cellFrame(2)->y, two.cellFrame(0)->maxY() + 6);
}

TEST(FilmstripLayoutEngine, CellsFollowTheirPhotosAspectAlongTheStrip) {
  struct Case {
    int width, height, orientation;
    double size;
    FilmstripPlacement placement;
    std::pair<double, double> shown;
  };
  const Case cases[] = {
      {0, 0, 1, 90, FilmstripPlacement::bottom, {135, 90}},  // unknown size reads as 3:2
      {0, 0, 1, 90, FilmstripPlacement::leading, {90, 60}},
      {4000, 3000, 6, 90, FilmstripPlacement::bottom, {68, 90}},  // a quarter turn; 67.5 rounds up
      {4000, 3000, 8, 90, FilmstripPlacement::leading, {90, 120}},
      {4000, 3000, 3, 90, FilmstripPlacement::leading, {90, 68}},  // a half turn keeps the aspect
      {3000, 2000, 1, 0, FilmstripPlacement::leading, {1, 1}},     // size 0 counts as 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Engine::displaySize(c.width, c.height, c.orientation, c.size, c.placement), c.shown)
        << c.width << "x" << c.height << " orientation " << c.orientation;
  }
}

TEST(FilmstripLayoutEngine, FoldedGroupsKeepTheirHeaderAndArrowsStepOverThem) {
  // Three groups of four photos, one column; the middle one folded.
  Engine::Input input = strip(FilmstripPlacement::leading, 200, 2, 12);
  input.groups =
      std::vector<Engine::Group>{{"A", {0, 1, 2, 3}}, {"B", {4, 5, 6, 7}}, {"unassigned", {8, 9, 10, 11}}};
  input.collapsed = {"B"};
  const Engine engine(input);
  int headers = 0;
  for (const auto& entry : engine.entries()) headers += entry.kind == Engine::Kind::header;
  EXPECT_EQ(headers, 3);
  for (int photo : {4, 5, 6, 7}) EXPECT_FALSE(engine.cellFrame(photo)) << photo;
  EXPECT_TRUE(engine.cellFrame(8));
  // Down from the last photo of A lands on the first of the third group; up from the first photo stays.
  EXPECT_EQ(engine.rowDelta(3, +1), 5);
  EXPECT_EQ(engine.rowDelta(8, -1), -5);
  EXPECT_EQ(engine.rowDelta(0, -1), 0);
  EXPECT_EQ(engine.rowDelta(11, +1), 0);

  // The header of the section that reaches the top is pinned there, and pushed up by the section's end.
  const double sectionEnd = engine.cellFrame(11)->maxY();
  const auto pinned = engine.pinnedHeader(engine.cellFrame(9)->y);
  ASSERT_TRUE(pinned);
  EXPECT_EQ(pinned->group, 2);
  EXPECT_EQ(pinned->frame.y, engine.cellFrame(9)->y);
  const auto pushed = engine.pinnedHeader(sectionEnd - 4);
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->frame.maxY(), sectionEnd);
  // Where the pinned header lies, a press hits the header, not the cell under it.
  const auto hit = engine.hit(20, engine.cellFrame(9)->y + 2, engine.cellFrame(9)->y);
  ASSERT_TRUE(hit);
  EXPECT_EQ(engine.entries()[static_cast<std::size_t>(*hit)].kind, Engine::Kind::header);
}

TEST(FilmstripLayoutEngine, ABottomStripPutsAMarkerBeforeEachGroupAndEndsWithTheDropZone) {
  Engine::Input input = strip(FilmstripPlacement::bottom, 120, 2, 4);
  input.groups = std::vector<Engine::Group>{{"A", {0, 1}}, {"B", {2, 3}}};
  input.collapsed = {"A"};
  const Engine engine(input);
  std::vector<Engine::Kind> kinds;
  for (const auto& entry : engine.entries()) kinds.push_back(entry.kind);
  using K = Engine::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::marker, K::marker, K::cell, K::cell, K::endZone}));
  EXPECT_EQ(engine.entries()[0].frame.width, Engine::markerWidth);
  EXPECT_GE(engine.entries().back().frame.width, Engine::endZoneLength);
  EXPECT_EQ(engine.photoRange(0, engine.contentLength()), (std::pair{2, 3}));
}

}  // namespace
}  // namespace kelmora
