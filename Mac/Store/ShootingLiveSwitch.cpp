/*
 * Ends the live shooting, tries the new one, falls back once and reports which step held.
 */
#include "Mac/Store/ShootingLiveSwitch.hpp"

namespace kelmora::ShootingLiveSwitch {

Outcome perform(const UUID& newID, const std::optional<UUID>& activeID,
                const std::function<void()>& endActive, const std::function<bool(const UUID&)>& activate) {
  if (activeID == newID) return activate(newID) ? Outcome::activated : Outcome::failed;
  if (activeID) endActive();
  if (activate(newID)) return Outcome::activated;
  // With no earlier shooting the fallback is skipped, so one failure gives `failed`.
  if (activeID && activate(*activeID)) return Outcome::restoredPrevious;
  return Outcome::failed;
}

}  // namespace kelmora::ShootingLiveSwitch
