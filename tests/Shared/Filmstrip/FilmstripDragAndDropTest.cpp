// Guards against drag-and-drop rules that drop photos in the wrong place: a half misjudged at the middle,
// a lower half over the last photo that does not append, a drag carrying photos the user did not pick,
// a payload that keeps blank lines or accepts bytes that are not UTF-8.

#include "Shared/Filmstrip/FilmstripDragAndDrop.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using Placement = FilmstripDropPlacement;

TEST(FilmstripDragAndDrop, HalvesAndPlacements) {
  // The middle of a 108-high cell is 54, and the exact middle already belongs to the lower half,
  // so 53.9 and 54 fall on different sides.
  EXPECT_EQ(filmstripDropHalf(53.9, 108), FilmstripDropHalf::upper);
  EXPECT_EQ(filmstripDropHalf(54, 108), FilmstripDropHalf::lower);
  // A height of zero or less has no middle, and the answer is then upper whatever the pointer
  // position. Without that rule, 10 against a height of 0 would count as lower.
  EXPECT_EQ(filmstripDropHalf(10, 0), FilmstripDropHalf::upper);
  EXPECT_EQ(filmstripDropHalf(-5, -1), FilmstripDropHalf::upper);
  EXPECT_EQ(filmstripDropHalfFromRaw("lower"), FilmstripDropHalf::lower);
  // Raw names match by exact case, and an unknown name gives no value instead of a default half.
  EXPECT_EQ(filmstripDropHalfFromRaw("Lower"), std::nullopt);

  // The arguments are the cell's photo, the photo after it, the pointer position and the cell
  // height. At 10 of 108 the pointer is in the upper half, so the drop goes before "a" itself and
  // the bar is drawn at the top of "a".
  const auto upper = FilmstripDragBridge::placement("a", "b", 10, 108);
  EXPECT_EQ(upper.target, Placement::Target::before("a"));
  EXPECT_EQ(upper.owner, Placement::Owner::cell("a"));
  EXPECT_EQ(upper.line(), (Placement::Line{Placement::Line::Edge::top, "a"}));
  // At 60, past the middle of 54, the same cell targets the photo after it. "Below a" is therefore
  // stored as "before b".
  EXPECT_EQ(FilmstripDragBridge::placement("a", "b", 60, 108).target, Placement::Target::before("b"));
  // The last photo has no follower to insert before, so its lower half has to turn into the end
  // target.
  const auto last = FilmstripDragBridge::placement("z", std::nullopt, 60, 108);
  EXPECT_EQ(last.target, Placement::Target::end());
  EXPECT_EQ(last.target.log(), "end");
  EXPECT_EQ(upper.target.log(), "before:a");

  // The end zone takes the last photo only to have an edge to draw on: its bar sits at the bottom
  // of "z". With no last photo there is no bar at all.
  const auto zone = Placement::endZone("z");
  EXPECT_EQ(zone.line(), (Placement::Line{Placement::Line::Edge::bottom, "z"}));
  EXPECT_TRUE(zone.owner.isEndZone());
  EXPECT_EQ(Placement::endZone(std::nullopt).line(), std::nullopt);
}

TEST(FilmstripDragAndDrop, LineMatchesOnlyWhereTheBarWas) {
  struct Case {
    Placement placement;
    std::vector<std::string> after;
    // The order in this list does not count. The second case passes d, b while the strip holds b,
    // d, and it still matches.
    std::vector<std::string> moving;
    bool expected;
  };
  // The bar matches when the moved photos form one unbroken run exactly where it was drawn. With
  // the bar above "c", the order b, a, d, c fails for b and d because "a" splits them, while a, b,
  // d, c passes. With the bar between "a" and "b", "d" has to land between those two, so d, a, b,
  // c fails. A bar without a photo, or an empty move, matches nothing.
  const Case cases[] = {
      {Placement::cell("c", FilmstripDropHalf::upper, "d"), {"b", "a", "d", "c"}, {"b", "d"}, false},
      {Placement::cell("c", FilmstripDropHalf::upper, "d"), {"a", "b", "d", "c"}, {"d", "b"}, true},
      {Placement::cell("a", FilmstripDropHalf::lower, "b"), {"a", "d", "b", "c"}, {"d"}, true},
      {Placement::cell("a", FilmstripDropHalf::lower, "b"), {"d", "a", "b", "c"}, {"d"}, false},
      {Placement::endZone("c"), {"a", "c", "b"}, {"b"}, true},
      {Placement::cell("a", FilmstripDropHalf::upper, "b"), {"b", "a", "c"}, {"b", "c"}, false},  // split run
      {Placement::endZone(std::nullopt), {"a"}, {"a"}, false},
      {Placement::cell("a", FilmstripDropHalf::upper, "b"), {"a", "b"}, {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.placement.lineMatches(c.after, c.moving), c.expected) << c.placement.target.log();
  }
}

TEST(FilmstripDragAndDrop, ClickOrDragAndWhatADragCarries) {
  const std::vector<std::string> visible{"a", "b", "c", "d"};
  // "d" and "b" are out of strip order once listed, and "hidden" is selected but not in the
  // visible list. The cases below depend on both.
  const std::set<std::string> selected{"d", "b", "hidden"};
  // A drag begins at a distance of 4, that value included. The second argument can veto it, so
  // even 400 stays a click when it is false.
  EXPECT_FALSE(FilmstripPointer::shouldBeginDrag(3.9, true));
  EXPECT_TRUE(FilmstripPointer::shouldBeginDrag(4, true));
  EXPECT_FALSE(FilmstripPointer::shouldBeginDrag(400, false));
  // Below the threshold the result carries the click's modifiers and no photos.
  EXPECT_EQ(FilmstripPointer::resolve("c", 3.9, FilmstripClickModifiers::shift, visible, selected, true),
            (FilmstripPointerResolution{FilmstripClickModifiers::shift}));
  // "c" is not part of the selection, so dragging it carries "c" alone and leaves the selected "b"
  // and "d" behind.
  EXPECT_EQ(FilmstripPointer::resolve("c", 4, FilmstripClickModifiers::plain, visible, selected, true),
            (FilmstripPointerResolution{std::vector<std::string>{"c"}}));
  // "d" is selected, so the drag carries the selection, rebuilt in visible order as b, d. "hidden"
  // drops out because it is not in the visible list.
  EXPECT_EQ(FilmstripPointer::resolve("d", 9, FilmstripClickModifiers::plain, visible, selected, true),
            (FilmstripPointerResolution{std::vector<std::string>{"b", "d"}}));
  // Filtering the selection by the visible list would leave nothing here, so the pressed photo
  // itself is carried and the drag is not empty.
  EXPECT_EQ(FilmstripPointer::draggedIDs("hidden", visible, {"hidden"}),
            (std::vector<std::string>{"hidden"}));
}

TEST(FilmstripDragAndDrop, PayloadAndAcceptance) {
  EXPECT_EQ(FilmstripReorderPayload::typeIdentifier(), "app.kelmora.filmstrip-reorder");
  // IDs are joined with a newline between them and none at the end, so a single ID is written
  // unchanged.
  EXPECT_EQ(FilmstripReorderPayload::data({"a", "b"}), "a\nb");
  EXPECT_EQ(FilmstripReorderPayload::data({"IMG_1"}), "IMG_1");
  struct Case {
    std::string bytes;
    std::optional<std::vector<std::string>> expected;
  };
  // Empty bytes are valid and give an empty list, whereas one malformed byte rejects the whole
  // payload, including the good "a" before it. A lone C3 lacks its second byte, C0 AF spends two
  // bytes on a character that fits in one, and ED A0 80 encodes U+D800, which UTF-8 forbids.
  const Case cases[] = {
      {"a\n\n\nb\n", std::vector<std::string>{"a", "b"}},
      {"", std::vector<std::string>{}},
      {"\xC3\xA9t\xC3\xA9", std::vector<std::string>{"\xC3\xA9t\xC3\xA9"}},
      {"a\n\xFF", std::nullopt},
      {"\xC3", std::nullopt},          // cut short
      {"\xC0\xAF", std::nullopt},      // overlong
      {"\xED\xA0\x80", std::nullopt},  // surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilmstripReorderPayload::ids(c.bytes), c.expected) << c.bytes;
  }
  const std::string type = FilmstripReorderPayload::typeIdentifier();
  // Both conditions are needed: the reorder type must be among the offered types, in any position,
  // and the flag must be true.
  EXPECT_TRUE(FilmstripDragBridge::accepts({"text/plain", type}, true));
  EXPECT_FALSE(FilmstripDragBridge::accepts({type}, false));
  EXPECT_FALSE(FilmstripDragBridge::accepts({"text/plain"}, true));
  // A commit needs the flag and at least one ID. An empty list is a valid payload when parsed, so
  // it has to be turned down here.
  EXPECT_TRUE(FilmstripDragBridge::commitsReorder(true, {"a"}));
  EXPECT_FALSE(FilmstripDragBridge::commitsReorder(true, {}));
  EXPECT_FALSE(FilmstripDragBridge::commitsReorder(false, {"a"}));
}

}  // namespace
}  // namespace kelmora
