// Guards the flow arrangement against wrapping a box that only touches the limit, leaving a too-wide
// box on a line with others, and sizes that count the trailing spacing.
#include "Mac/LivePanel/ShootingCaptureFieldsFlowLayout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelmora {
namespace {

using Flow = ShootingCaptureFieldsFlowLayout;
using Size = Flow::Size;
using Frame = Flow::Frame;

// Every case runs through the same static call, so a new rule needs only a new row. The name
// column is printed on failure, as all rows share two assertions.
TEST(ShootingCaptureFieldsFlowLayout, Arrange) {
  struct Case {
    const char* name;
    // No value, zero, a negative number and infinity are all expected to put every box on one
    // line.
    std::optional<double> width;
    double spacing;
    std::vector<Size> sizes;
    std::vector<Frame> frames;
    Size size;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // In "three of 50 in 120" two boxes end at 50 + 6 + 50 = 106, and a third would end at 162, past
  // 120. It starts a line at y = 30 + 6 = 36, below the taller box, which gives 106 by 46. A box
  // wider than the limit keeps its width, so the total can exceed the limit, as with 200 in 80.
  const Case cases[] = {
      {"empty", 100.0, 6, {}, {}, {0, 0}},
      {"three of 50 in 120",
       120.0,
       6,
       {{50, 20}, {50, 30}, {50, 10}},
       {{0, 0, 50, 20}, {56, 0, 50, 30}, {0, 36, 50, 10}},
       {106, 46}},
      {"touching the limit stays",
       106.0,
       6,
       {{50, 20}, {50, 20}},
       {{0, 0, 50, 20}, {56, 0, 50, 20}},
       {106, 20}},
      {"too wide alone",
       80.0,
       4,
       {{30, 10}, {200, 12}, {30, 10}},
       {{0, 0, 30, 10}, {0, 14, 200, 12}, {0, 30, 30, 10}},
       {200, 40}},
      {"no width: one line",
       std::nullopt,
       2,
       {{50, 10}, {60, 12}},
       {{0, 0, 50, 10}, {52, 0, 60, 12}},
       {112, 12}},
      {"zero width is no limit", 0.0, 2, {{50, 10}, {60, 12}}, {{0, 0, 50, 10}, {52, 0, 60, 12}}, {112, 12}},
      {"three of 50 end exactly at 170",
       170.0,
       10,
       {{50, 20}, {50, 20}, {50, 20}},
       {{0, 0, 50, 20}, {60, 0, 50, 20}, {120, 0, 50, 20}},
       {170, 20}},
      {"one point less wraps the third",
       169.0,
       10,
       {{50, 20}, {50, 20}, {50, 20}},
       {{0, 0, 50, 20}, {60, 0, 50, 20}, {0, 30, 50, 20}},
       {110, 50}},
      {"negative width is no limit",
       -5.0,
       2,
       {{50, 10}, {60, 12}},
       {{0, 0, 50, 10}, {52, 0, 60, 12}},
       {112, 12}},
      {"infinite width", inf, 0, {{50, 10}, {60, 12}}, {{0, 0, 50, 10}, {50, 0, 60, 12}}, {110, 12}},
  };
  for (const Case& c : cases) {
    // Box sizes and spacings are whole numbers, so exact equality works without a tolerance.
    const auto result = Flow::arrange(c.width, c.spacing, c.sizes);
    EXPECT_EQ(result.frames, c.frames) << c.name;
    EXPECT_EQ(result.size, c.size) << c.name;
  }
}

}  // namespace
}  // namespace kelmora
