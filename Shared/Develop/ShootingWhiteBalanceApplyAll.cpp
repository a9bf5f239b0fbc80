/*
 * Decides on applying one balance to all photos; without both confirmation and overrides the
 * outcome is empty, whatever changed IDs were passed.
 */
#include "Shared/Develop/ShootingWhiteBalanceApplyAll.hpp"

namespace kelmora::ShootingWhiteBalanceApplyAll {

bool needsConfirmation(std::int64_t individualCount) {
  return individualCount > 0;
}

Outcome outcome(bool confirmed, bool hasOverrides, const std::set<std::string>& changedIDs) {
  if (!confirmed || !hasOverrides) return {};
  return {true, changedIDs};
}

}  // namespace kelmora::ShootingWhiteBalanceApplyAll
