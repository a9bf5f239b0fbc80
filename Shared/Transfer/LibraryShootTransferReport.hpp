#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

enum class LibraryShootTransferPhase { preparing, copying, cancelling, finished };

// One progress report of a photo transfer between shootings.
struct LibraryShootTransferProgress {
  LibraryShootTransferPhase phase = LibraryShootTransferPhase::copying;
  std::string currentName;     // the source photo's filename; empty at the start and on cancel
  std::int64_t completed = 0;  // 1-based position of the photo being worked on
  std::int64_t total = 0;      // requested photos found in the source
  std::int64_t transferredBytes = 0;
  std::optional<std::int64_t> totalBytes;  // absent when a planned file has no known size
  bool operator==(const LibraryShootTransferProgress&) const = default;
};

// A photo copied into the target, under its key there.
struct LibraryShootTransferItem {
  std::string sourcePhotoID;
  std::string destinationPhotoID;
  bool operator==(const LibraryShootTransferItem&) const = default;
};

// A photo that was not copied: its filename (or the requested key when the source lacks it), and
// "copy" or "empty".
struct LibraryShootTransferFailure {
  std::string name;
  std::string reason;
  bool operator==(const LibraryShootTransferFailure&) const = default;
};

struct LibraryShootTransferReport {
  std::int64_t requested = 0;  // distinct keys asked for
  std::vector<LibraryShootTransferItem> transferred;
  std::vector<std::string> skipped;  // filenames of photos the target already holds
  std::vector<LibraryShootTransferFailure> failures;
  std::int64_t transferredBytes = 0;
  bool cancelled = false;
};

}  // namespace kelmora
