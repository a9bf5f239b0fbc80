#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Shared/StorageBenchmark/StorageBenchmarkRecords.hpp"

namespace kelmora {

// Runs the copy-strategy comparison of a storage benchmark: every strategy copies the large and then
// the photo workload `repetitions` times into a folder of its own below the destination, which is
// removed after each copy. The copier and the removal are injected (the companion's file code, a
// test's double), so the runner itself touches no file.
//
// Threads: `run` blocks on the calling thread (a worker, never the screen's thread) and calls the
// copier, the removal and the progress handler there, the copier's workers calling back from theirs;
// `cancel` may be called from any thread and stops the run before its next copy, the running copy
// through the request's `isCancelled`. One run per runner.
class StorageBenchmarkRunner {
 public:
  // A copy that failed: the copier's own words.
  using Copier = std::function<std::expected<StorageBenchmarkCopyMeasurement, std::string>(
      const StorageBenchmarkCopyRequest&)>;
  using RemoveOwned =
      std::function<std::expected<void, StorageBenchmarkCleanupIssue>(const std::filesystem::path& owned)>;
  using ProgressHandler = std::function<void(const StorageBenchmarkProgress&)>;
  // Seconds on a monotonic clock; the steady clock unless a test gives another.
  using Clock = std::function<double()>;

  // Progress of a copy is reported at most this often (the last delta of a copy may wait for the next).
  static constexpr double progressInterval = 0.1;

  struct Plan {
    std::filesystem::path destinationDirectory;  // where the benchmark's folders are made
    StorageBenchmarkVolumeInfo volume;
    StorageBenchmarkProfile profile = StorageBenchmarkProfile::standard;
    std::filesystem::path localBenchmarkPath;  // where the caller generated the sources
    std::vector<std::filesystem::path> largeSources;
    std::int64_t largeBytes = 0;
    std::vector<std::filesystem::path> photoSources;
    std::int64_t photoBytes = 0;
    std::vector<StorageBenchmarkStrategy> strategies;
    int repetitions = 1;
  };

  StorageBenchmarkRunner(Copier copier, RemoveOwned removeOwned, StorageBenchmarkContext context,
                         Clock clock = {});

  // The report of the `allStrategies` scope. Its outcome is `cancelled` when cancelled (the rows
  // measured so far stay), `failed` when no copy succeeded, else `completed` (a failed copy marks its
  // workload `failed`). The first folder that could not be removed is `cleanupFailurePath`.
  StorageBenchmarkReport run(const Plan& plan, const ProgressHandler& onProgress);

  void cancel();
  bool isCancelled() const;

  // The folder a strategy's copy of a workload goes to: "<destination>/<strategy id>-<workload>-<n>".
  static std::filesystem::path copyFolder(const Plan& plan, const StorageBenchmarkStrategy& strategy,
                                          StorageBenchmarkWorkload workload, int repetition);

 private:
  Copier copier_;
  RemoveOwned removeOwned_;
  StorageBenchmarkContext context_;
  Clock clock_;
  mutable std::mutex mutex_;
  bool cancelled_ = false;
};

}  // namespace kelmora
