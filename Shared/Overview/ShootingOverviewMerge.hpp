#pragma once

#include <functional>
#include <vector>

#include "Shared/Overview/ShootingOverviewIdentity.hpp"

namespace kelmora {

// The row identities of the shootings overview: the visible IDs, each of kind library. Save-to-folder
// sessions, ledger rows and USB snapshots make no row.
struct ShootingOverviewMerge {
  static std::vector<ShootingOverviewIdentity> rows(
      const std::vector<UUID>& candidateIDs, const std::function<bool(const UUID&)>& isBackedByActiveLibrary);
};

}  // namespace kelmora
