#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Transfer/LibraryShootTransferReport.hpp"

namespace kelmora {

// What the transfer card shows of one photo transfer between shootings.
struct ShootingTransferSnapshot {
  LibraryShootTransferPhase phase = LibraryShootTransferPhase::preparing;
  std::string destinationName;  // empty when the target was not found at the start
  std::string currentName;      // empty at the start, when cancelled and when finished
  std::int64_t completed = 0;   // running: the engine's position; finished: photos transferred
  std::int64_t total = 0;       // requested photos; never falls during a run
  std::int64_t transferredBytes = 0;
  std::optional<std::int64_t> totalBytes;             // finished: equal to transferredBytes
  std::vector<LibraryShootTransferItem> transferred;  // the rest is set when finished
  std::int64_t skippedCount = 0;
  std::vector<LibraryShootTransferFailure> failures;
  bool cancelled = false;
  bool operator==(const ShootingTransferSnapshot&) const = default;
};

}  // namespace kelmora
