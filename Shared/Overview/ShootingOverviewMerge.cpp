/*
 * Gives every candidate ID that `visibleSessionIDs` lets through a row of kind library, in the
 * order it returns them, and passes the backing check on untouched.
 */
#include "Shared/Overview/ShootingOverviewMerge.hpp"

#include "Shared/Overview/ActiveLibraryShooting.hpp"

namespace kelmora {

std::vector<ShootingOverviewIdentity> ShootingOverviewMerge::rows(
    const std::vector<UUID>& candidateIDs, const std::function<bool(const UUID&)>& isBackedByActiveLibrary) {
  std::vector<ShootingOverviewIdentity> result;
  for (const UUID& id : ActiveLibraryShooting::visibleSessionIDs(candidateIDs, isBackedByActiveLibrary)) {
    result.push_back({id, ShootingOverviewKind::library});
  }
  return result;
}

}  // namespace kelmora
