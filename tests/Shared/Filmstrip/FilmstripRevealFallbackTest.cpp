// Guards against a reveal by index that stays put when the strip has just appeared or a keyboard step
// needs it, lands the photo at the wrong edge, or ends the pending reveal before the selection change's
// follow-up could correct the jump.

#include "Shared/Filmstrip/FilmstripRevealFallback.hpp"

#include <gtest/gtest.h>

#include "Shared/Filmstrip/FilmstripPlacement.hpp"

namespace kelmora {
namespace {

using Decision = FilmstripMinimalScrollPolicy::Decision;
using Reason = FilmstripRevealReason;
using Origin = FilmstripSelectionOrigin;
using FilmstripRevealFallback::Anchor;
using FilmstripRevealFallback::Outcome;

TEST(FilmstripRevealFallback, ScrollsAnchorsAndKeepsThePendingRevealByReason) {
  struct Case {
    const char* name;
    Reason reason;
    Decision decision;
    // Only the sign is used for the edge: 2 anchors at the end just as a single step forward
    // would, and -1 anchors at the start.
    long long nav;
    Origin origin;
    // The three values are whether to scroll, where the photo lands, and whether the pending
    // reveal ends with this call.
    Outcome expected;
  };
  // A scroll needs a decision to reveal, a keyboard step, or a reason such as appearing or a
  // changed place, where being in the window is not enough. The anchor follows the last step
  // first, then the decision's edge, and is the centre when neither gives a side. A selection
  // change or a rejoin that scrolls keeps the reveal pending, since the jump by index may still
  // need correcting. The layout retry is that follow-up, so it ends the reveal, as does a
  // selection change that needs no scroll.
  const Case cases[] = {
      {"in the window after a click",
       Reason::selectionChange,
       Decision::none,
       0,
       Origin::thumbnailClick,
       {false, Anchor::centre, true}},
      {"before the window",
       Reason::selectionChange,
       Decision::revealLeading,
       0,
       Origin::programmatic,
       {true, Anchor::start, false}},
      {"after the window, rejoin",
       Reason::rejoinAfterJump,
       Decision::revealTrailing,
       0,
       Origin::programmatic,
       {true, Anchor::end, false}},
      {"layout retry ends the reveal",
       Reason::selectionChangeLayoutRetry,
       Decision::revealTrailing,
       0,
       Origin::programmatic,
       {true, Anchor::end, true}},
      {"appearing scrolls even in the window",
       Reason::workspaceAppear,
       Decision::none,
       0,
       Origin::shootingOpen,
       {true, Anchor::centre, true}},
      {"place changed, last step forward",
       Reason::placementToken,
       Decision::none,
       2,
       Origin::programmatic,
       {true, Anchor::end, true}},
      {"keyboard step back in the window",
       Reason::selectionChange,
       Decision::none,
       -1,
       Origin::keyboardNavigation,
       {true, Anchor::start, false}},
      {"step wins over the decision's edge",
       Reason::filmstripSort,
       Decision::revealTrailing,
       -1,
       Origin::programmatic,
       {true, Anchor::start, true}},
      {"sort with the photo in the window",
       Reason::filmstripSort,
       Decision::none,
       0,
       Origin::thumbnailClick,
       {false, Anchor::centre, true}},
      {"follow latest",
       Reason::followLatest,
       Decision::revealTrailing,
       0,
       Origin::programmatic,
       {true, Anchor::end, true}},
  };
  for (const auto& c : cases) {
    // The outcome is compared as a whole, so the anchor is checked even in the cases that do not
    // scroll, where it stays at the centre.
    EXPECT_EQ(FilmstripRevealFallback::decide(c.reason, c.decision, c.nav, c.origin), c.expected) << c.name;
  }
}

TEST(FilmstripPlacementSymbol, FallsBackWhenThePreferredSymbolIsMissing) {
  // The predicate stands for the lookup that tells whether a symbol exists, so both answers can be
  // tested without depending on the system's symbols.
  const auto all = [](std::string_view) { return true; };
  const auto none = [](std::string_view) { return false; };
  EXPECT_EQ(symbolName(FilmstripPlacement::leading, all), "rectangle.leftthird.inset.filled");
  EXPECT_EQ(symbolName(FilmstripPlacement::bottom, all), "rectangle.bottomthird.inset.filled");
  // The fallback is returned although the predicate rejects every name, so the caller still gets a
  // name to draw.
  EXPECT_EQ(symbolName(FilmstripPlacement::leading, none), "rectangle.lefthalf.inset.filled");
  EXPECT_EQ(symbolName(FilmstripPlacement::bottom, none), "rectangle.split.1x2");
  // A null predicate counts as "preferred symbol missing" and must not be called.
  EXPECT_EQ(symbolName(FilmstripPlacement::bottom, nullptr), "rectangle.split.1x2");
}

}  // namespace
}  // namespace kelmora
