#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Transfer/ShootingFileImportReport.hpp"

namespace kelmora {

// One file the import card lists as failed; `reason` is "copy" or "empty".
struct ShootingImportFailureLine {
  std::string name;
  std::string reason;
  bool operator==(const ShootingImportFailureLine&) const = default;
};

// What the import card shows of one file import.
struct ShootingImportSnapshot {
  ShootingImportPhase phase = ShootingImportPhase::preparing;
  std::string currentName;
  // Running: the position of the current group. Finished: imported + skipped + distinct failed names.
  std::int64_t completedFiles = 0;
  std::int64_t totalFiles = 0;  // never falls during a run
  std::int64_t transferredBytes = 0;
  std::optional<std::int64_t> totalBytes;
  std::int64_t importedCount = 0;  // the counts and failures are set when finished
  std::int64_t skippedCount = 0;   // a skipped pair counts two
  std::vector<ShootingImportFailureLine> failures;
  bool showFailures = false;  // the card's disclosure of the failures
  bool cancelled = false;
  bool operator==(const ShootingImportSnapshot&) const = default;
};

}  // namespace kelmora
