#pragma once

#include <cstdint>
#include <functional>

namespace kelmora {

// How far a reported container copy has come. The totals are fixed before the first byte is copied.
struct ShootingTransferProgress {
  std::int64_t bytesCopied = 0;
  std::int64_t bytesTotal = 0;
  std::int64_t filesCopied = 0;
  std::int64_t filesTotal = 0;
  bool operator==(const ShootingTransferProgress&) const = default;
};

// The caller's view into a running copy. Both callbacks run synchronously on the copying thread:
// `onProgress` before the first file, after every chunk and after every file; `isCancelled` before
// each file, around the opening of a file and after every chunk. Either may be empty.
struct ShootingCopyReporter {
  std::function<void(const ShootingTransferProgress&)> onProgress;
  std::function<bool()> isCancelled;
};

}  // namespace kelmora
