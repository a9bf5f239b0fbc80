/*
 * Two stateless predicates map a popover event to the refreshes it calls for; confirming apply-all
 * is the one event for which both answer true.
 */
#include "Shared/Develop/ShootingWhiteBalancePopoverPolicy.hpp"

namespace kelmora::ShootingWhiteBalancePopoverPolicy {

using Event = ShootingWhiteBalancePopoverEvent;

bool startsThumbnailRefresh(Event event) {
  return event == Event::applyAllConfirmed;
}

bool updatesOpenPhoto(Event event) {
  switch (event) {
    case Event::sliderEditingStarted:
    case Event::sliderEditingEnded:
    case Event::valueCommitted:
    case Event::applyAllConfirmed:
      return true;
    case Event::opened:
    case Event::applyAllTapped:
    case Event::applyAllCancelled:
      return false;
  }
  // Reached only by a value outside the listed enumerators.
  return false;
}

}  // namespace kelmora::ShootingWhiteBalancePopoverPolicy
