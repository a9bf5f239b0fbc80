// Guards against selection rules that lose the user's place: a toggle that leaves no primary while
// photos stay selected, a range from the wrong end, or a removal that jumps to an unrelated photo.

#include "Shared/Filmstrip/ShootingFilmstripSelection.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using Sel = ShootingFilmstripSelection;
const std::vector<std::string> kVisible{"a", "b", "c", "d", "e"};

TEST(ShootingFilmstripSelection, CommandClickAddsAndRemovesKeepingAPrimary) {
  Sel s = Sel::only("b");
  s.commandClick("d", kVisible);
  EXPECT_EQ(s, (Sel{{"b", "d"}, "d", "d"}));
  s.commandClick("a", kVisible);
  s.commandClick("a", kVisible);  // removing the primary: the last visible still selected takes over
  EXPECT_EQ(s, (Sel{{"b", "d"}, "d", "a"}));
  s.commandClick("b", kVisible);
  s.commandClick("d", kVisible);
  EXPECT_EQ(s, Sel{});
}

TEST(ShootingFilmstripSelection, ShiftClickRangesFromAnchorElsePrimaryElseTheClick) {
  Sel s = Sel::only("b");
  s.shiftClick("d", kVisible, false);
  EXPECT_EQ(s, (Sel{{"b", "c", "d"}, "d", "b"}));
  s.shiftClick("a", kVisible, true);
  EXPECT_EQ(s, (Sel{{"a", "b", "c", "d"}, "a", "b"}));

  Sel empty;
  empty.shiftClick("c", kVisible, false);
  EXPECT_EQ(empty, (Sel{{"c"}, "c", std::nullopt}));

  Sel hiddenStart{{"z"}, "z", "z"};
  hiddenStart.shiftClick("c", kVisible, false);
  EXPECT_EQ(hiddenStart, Sel::only("c"));

  Sel untouched = Sel::only("a");
  untouched.shiftClick("hidden", kVisible, false);
  EXPECT_EQ(untouched, Sel::only("a"));
}

TEST(ShootingFilmstripSelection, NextPhotoAfterRemoval) {
  struct Case {
    std::set<std::string> removed;
    std::optional<std::string> expected;
  } cases[] = {
      {{"b"}, "c"},
      {{"b", "d"}, "e"},
      {{"e"}, "d"},
      {{"d", "e"}, "c"},
      {{}, "a"},
      {{"zz"}, "a"},
      {{"a", "b", "c", "d", "e"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sel::nextPhoto(kVisible, c.removed), c.expected);
  }
}

TEST(ShootingFilmstripSelection, RemovingMovesPrimaryToNextOrFirstSurvivor) {
  EXPECT_EQ(Sel::only("e").removing({"e"}, kVisible), Sel::only("d"));
  EXPECT_EQ((Sel{{"b", "c"}, "c", "b"}).removing({"b"}, kVisible), (Sel{{"c"}, "c", std::nullopt}));
  EXPECT_EQ((Sel{{"a", "b", "d"}, "b", "a"}).removing({"b"}, kVisible), (Sel{{"a", "d"}, "a", "a"}));
  EXPECT_EQ((Sel{{"b", "c"}, "b", "b"}).removing({"b"}, kVisible), (Sel{{"c"}, "c", "c"}));
  EXPECT_EQ(Sel::only("a").removing({"a", "b", "c", "d", "e"}, kVisible), Sel{});
}

// The fault: with only hidden photos left selected, the removed primary and anchor stayed, so the
// viewer and the next shift-click named a photo the strip no longer had.
TEST(ShootingFilmstripSelection, RemovedPhotoNeverStaysPrimaryOrAnchor) {
  struct Case {
    Sel before;
    std::set<std::string> removed;
    Sel expected;
  };
  const Case cases[] = {
      {{{"a", "z"}, "a", "a"}, {"a"}, {{"z"}, std::nullopt, std::nullopt}},  // z is not visible
      {{{"a", "b"}, "a", "b"}, {"b"}, {{"a"}, "a", std::nullopt}},           // the anchor alone removed
      {{{"a", "z"}, "a", "z"}, {"a"}, {{"z"}, std::nullopt, "z"}},           // a surviving anchor stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.before.removing(c.removed, kVisible), c.expected);
  }
}

TEST(ShootingFilmstripSelection, ContextIDsAndClickModifiers) {
  const Sel s{{"d", "b", "z"}, "d", "d"};
  EXPECT_EQ(s.contextIDs("d", kVisible), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(s.contextIDs("c", kVisible), (std::vector<std::string>{"c"}));
  EXPECT_EQ((Sel{{"z"}, "z", "z"}).contextIDs("z", kVisible), (std::vector<std::string>{"z"}));
  EXPECT_EQ(filmstripClickModifiers(false, false), FilmstripClickModifiers::plain);
  EXPECT_EQ(filmstripClickModifiers(true, false), FilmstripClickModifiers::command);
  EXPECT_EQ(filmstripClickModifiers(false, true), FilmstripClickModifiers::shift);
  EXPECT_EQ(filmstripClickModifiers(true, true), FilmstripClickModifiers::commandShift);
}

}  // namespace
}  // namespace kelmora
