#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The outcome of deleting sessions' files (the workspace's deletion), and its text for the user.
struct ShootingSessionDeletionResult {
  std::int64_t trashed = 0;     // moved to the Trash
  std::int64_t missing = 0;     // no longer there
  std::int64_t failed = 0;      // the move to the Trash failed
  std::int64_t retained = 0;    // kept by the deletion plan
  bool sessionRemoved = false;  // every session of the plan left the index
  bool blocked = false;         // nothing was deletable, nothing attempted
  std::set<UUID> removedSessionIDs;

  static ShootingSessionDeletionResult blockedResult() { return {0, 0, 0, 0, false, true, {}}; }

  // Lines for trashed (only beside a problem, or when a clean success is to be reported), failed,
  // retained and missing files, joined by "\n"; none when there is nothing to say.
  std::optional<std::string> summary(bool reportingCleanSuccess) const;

  friend bool operator==(const ShootingSessionDeletionResult&,
                         const ShootingSessionDeletionResult&) = default;
};

}  // namespace kelmora
