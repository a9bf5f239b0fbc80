/*
 * Derives both refresh flags from one write: a draft counts its own change alone, while a final
 * write also counts changes made during its gesture.
 */
#include "Shared/Develop/ShootingWhiteBalanceThumbTrigger.hpp"

namespace kelmora {

ShootingWhiteBalanceThumbTrigger ShootingWhiteBalanceThumbTrigger::make(bool draft, bool modelChanged,
                                                                        bool gestureChangedModel) {
  ShootingWhiteBalanceThumbTrigger trigger;
  trigger.updatesOpenPhoto = draft ? modelChanged : (modelChanged || gestureChangedModel);
  trigger.updatesThumbnails = !draft && (modelChanged || gestureChangedModel);
  return trigger;
}

}  // namespace kelmora
