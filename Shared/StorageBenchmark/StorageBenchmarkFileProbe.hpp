#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "Shared/StorageBenchmark/StorageBenchmarkRecords.hpp"
#include "Shared/StorageBenchmark/StorageBenchmarkShared.hpp"

namespace kelmora {

// Copies one file block by block and times every step of it: opening the source and the destination
// (with the wait at the create gate), each read and write, and the two closes. The analyses of a
// storage benchmark are built from these samples.
//
// Threads: `copy` blocks on the calling worker; several workers may copy at once and share the overlap
// counter and create gate they are given (both may be absent). The destination is created, never
// replaced: a file already there fails the copy. A failed or cancelled copy removes nothing; the
// runner removes its folders afterwards.
class StorageBenchmarkFileProbe {
 public:
  struct Hooks {
    StorageBenchmarkOverlap* overlap = nullptr;
    StorageBenchmarkCreateGate* createGate = nullptr;
    std::function<bool()> isCancelled;                // polled before each block
    std::function<void(std::int64_t bytes)> onDelta;  // after each block written
  };

  // The text of a copy stopped by `isCancelled`.
  static constexpr const char* cancelledText = "cancelled";

  // The file's sample, or the failing step's words ("open /x: No such file or directory").
  static std::expected<StorageBenchmarkFileSample, std::string> copy(const std::filesystem::path& source,
                                                                     const std::filesystem::path& destination,
                                                                     std::int64_t blockBytes,
                                                                     const Hooks& hooks);

  // Nanoseconds on the monotonic clock the samples use.
  static std::uint64_t now();
};

}  // namespace kelmora
