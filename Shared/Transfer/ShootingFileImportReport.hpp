#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

enum class ShootingImportPhase { preparing, copying, cancelling, finished };

// One progress report of a file import.
struct ShootingImportProgress {
  ShootingImportPhase phase = ShootingImportPhase::copying;
  std::string currentName;          // empty in the opening and in the cancel report
  std::int64_t completedFiles = 0;  // 1-based position of the file being worked on; 0 at the start
  std::int64_t totalFiles = 0;
  std::int64_t transferredBytes = 0;
  std::optional<std::int64_t> totalBytes;  // absent when a file to import has no known size
  bool operator==(const ShootingImportProgress&) const = default;
};

// One file that could not be imported. `reason` is "copy" or "empty".
struct ShootingFileImportFailure {
  std::string name;
  std::string reason;
  bool operator==(const ShootingFileImportFailure&) const = default;
};

// What a file import did.
struct ShootingFileImportReport {
  std::vector<LiveShootingPhoto> imported;  // in import order
  std::vector<std::string> failedNames;     // the names of `failures`, in order
  std::vector<ShootingFileImportFailure> failures;
  std::vector<std::string> skippedNames;  // already in the shooting by file name
  std::int64_t transferredBytes = 0;      // bytes of the imported files
  bool cancelled = false;
};

}  // namespace kelmora
