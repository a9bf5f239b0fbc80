// Guards against split handles that resize a pane past its limits, jump when a drag starts from an
// out-of-range stored size, start on a tremor, write on every tiny move, or commit without a drag.
#include "Shared/Workspace/ShootingSplitDrag.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Shared/Workspace/ShootingWorkspaceLayout.hpp"

namespace kelmora {
namespace {

namespace Layout = ShootingWorkspaceLayout;

// With grows false a negative translation enlarges the pane: the inspector at 280 moved by -50
// ends at 330. With grows true the translation is added as it stands.
struct DragCase {
  const char* name;
  ShootingSplitDrag::Range range;
  bool grows;
  double start;
  std::vector<double> moves;  // translations along the axis from the press
  // An empty value means the end of the gesture commits nothing.
  std::optional<double> committed;
};

class ShootingSplitDragTable : public ::testing::TestWithParam<DragCase> {};

// The binding as the view keeps it: each write replaces the current size; the end commits.
TEST_P(ShootingSplitDragTable, CommitsTheClampedSizeOnce) {
  const DragCase& c = GetParam();
  ShootingSplitDrag drag(c.range, c.grows);
  double size = c.start;
  // Each translation is the total since the press, not a step from the previous one: -10 then -50
  // from 280 gives 330, not 340.
  for (double t : c.moves) {
    if (auto written = drag.move(t, size)) {
      EXPECT_GE(*written, c.range.lower);
      EXPECT_LE(*written, c.range.upper);
      size = *written;
    }
  }
  // The end is handed the last written size, so it commits what the pane already shows.
  EXPECT_EQ(drag.end(size), c.committed) << c.name;
  EXPECT_FALSE(drag.dragging());
  EXPECT_EQ(drag.end(size), std::nullopt) << "a second end commits nothing";
}

// The stored 500 rows show that a drag measures from the unclamped start: 500 - 10 and 500 - 79
// both exceed 420 and are held there, while 500 - 100 gives 400. In the back-where-it-began row
// the move of 30 has already started a drag, so returning to 260 still commits.
INSTANTIATE_TEST_SUITE_P(
    Panes, ShootingSplitDragTable,
    ::testing::Values(
        DragCase{"inspector 50 left widens", Layout::inspectorWidth, false, 280, {-10, -50}, 330},
        DragCase{"inspector 200 right stops at 220", Layout::inspectorWidth, false, 280, {200}, 220},
        DragCase{"bottom strip up 100", Layout::bottomFilmstripHeight, false, 148, {-100}, 248},
        DragCase{"bottom strip down 100 stops at 96", Layout::bottomFilmstripHeight, false, 148, {100}, 96},
        DragCase{
            "leading strip right 200 stops at 360", Layout::leadingFilmstripWidth, true, 260, {200}, 360},
        DragCase{"stored 500 inspector holds 420 until 80 right",
                 Layout::inspectorWidth,
                 false,
                 500,
                 {10, 79},
                 420},
        DragCase{"stored 500 inspector past 80 right", Layout::inspectorWidth, false, 500, {10, 100}, 400},
        DragCase{"a tremor starts no drag", Layout::inspectorWidth, false, 280, {0.5, -0.9}, std::nullopt},
        DragCase{"back where it began still commits", Layout::leadingFilmstripWidth, true, 260, {30, 0}, 260},
        DragCase{
            "stored out of range committed in range", Layout::leadingFilmstripWidth, true, 50, {2, 0}, 120}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them
      // unique, so two case names must differ in more than punctuation.
      std::string name = info.param.name;
      for (char& ch : name) {
        // The cast matters because std::isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(ShootingSplitDrag, MovesOfAHundredthOrLessWriteNothing) {
  ShootingSplitDrag drag(Layout::inspectorWidth, true);
  ASSERT_EQ(drag.move(5, 280), 285);
  EXPECT_EQ(drag.move(5.01, 285), std::nullopt);
  EXPECT_EQ(drag.move(5.005, 285), std::nullopt);
  // The change is judged against the size last written, 285, while the result is still measured
  // from the start, so skipped moves lose nothing: 280 + 5.02 gives 285.02.
  EXPECT_EQ(drag.move(5.02, 285), 285.02);
}

TEST(ShootingWorkspaceLayout, ShownSizesAreTheLiveOrStoredValueClampedToThePanesRange) {
  EXPECT_EQ(Layout::shown(Layout::leadingFilmstripWidth, std::nullopt, 50), 120);
  EXPECT_EQ(Layout::shown(Layout::leadingFilmstripWidth, std::nullopt, 1000), 360);
  EXPECT_EQ(Layout::shown(Layout::inspectorWidth, std::nullopt, 200), 220);
  EXPECT_EQ(Layout::shown(Layout::inspectorWidth, std::nullopt, 500), 420);
  EXPECT_EQ(Layout::shown(Layout::bottomFilmstripHeight, std::nullopt, 20), 96);
  EXPECT_EQ(Layout::shown(Layout::inspectorWidth, 100.0, 280), 220) << "a live value is clamped too";
  // The drag rows that start at 500 depend on this; a clamped reading would start them at 420
  // instead.
  EXPECT_EQ(Layout::current(std::nullopt, 500), 500) << "the handle reads the stored value unclamped";
}

}  // namespace
}  // namespace kelmora
