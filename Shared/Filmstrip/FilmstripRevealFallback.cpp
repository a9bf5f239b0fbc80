/*
 * Maps a reveal reason, an index decision, a navigation delta and a selection origin to one
 * outcome, and reads or keeps no other state. The anchor is settled first and on its own, so an
 * outcome that does not scroll can still carry an edge. The scroll flag comes next, and the
 * pending flag last because it depends on the scroll flag.
 */
#include "Shared/Filmstrip/FilmstripRevealFallback.hpp"

namespace kelmora {

std::string_view rawValue(FilmstripRevealReason reason) {
  switch (reason) {
    case FilmstripRevealReason::workspaceAppear:
      return "workspaceAppear";
    case FilmstripRevealReason::placementToken:
      return "placementToken";
    case FilmstripRevealReason::filmstripSort:
      return "filmstripSort";
    case FilmstripRevealReason::followLatest:
      return "followLatest";
    case FilmstripRevealReason::selectionChange:
      return "selectionChange";
    case FilmstripRevealReason::selectionChangeLayoutRetry:
      return "selectionChangeLayoutRetry";
    case FilmstripRevealReason::rejoinAfterJump:
      return "rejoinAfterJump";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "selectionChange";
}

namespace FilmstripRevealFallback {

Outcome decide(FilmstripRevealReason reason, FilmstripMinimalScrollPolicy::Decision decision,
               long long navigationDelta, FilmstripSelectionOrigin origin) {
  using Decision = FilmstripMinimalScrollPolicy::Decision;
  Outcome outcome;
  // The sign of the delta outranks the decision: a delta of 1 with revealLeading still anchors at
  // the end.
  if (navigationDelta > 0) {
    outcome.anchor = Anchor::end;
  } else if (navigationDelta < 0) {
    outcome.anchor = Anchor::start;
  } else if (decision == Decision::revealLeading) {
    outcome.anchor = Anchor::start;
  } else if (decision == Decision::revealTrailing) {
    outcome.anchor = Anchor::end;
  }
  outcome.scrolls = decision != Decision::none || reason == FilmstripRevealReason::workspaceAppear ||
                    reason == FilmstripRevealReason::placementToken ||
                    origin == FilmstripSelectionOrigin::keyboardNavigation;
  // Without a scroll the pending reveal ends even for selectionChange, as with decision none,
  // delta 0 and origin thumbnailClick.
  outcome.clearsPending = !outcome.scrolls || (reason != FilmstripRevealReason::selectionChange &&
                                               reason != FilmstripRevealReason::rejoinAfterJump);
  return outcome;
}

}  // namespace FilmstripRevealFallback

}  // namespace kelmora
