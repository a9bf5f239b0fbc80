#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Shared/StorageBenchmark/StorageBenchmarkRecords.hpp"

namespace kelmora {

// Runs a storage benchmark of one scope over sources the caller generated:
// - `allStrategies`: every strategy copies the large and then the photo workload `repetitions` times
//   into a folder of its own below the destination, through the injected copier;
// - `containerOnly`: the photo files packed locally into one container, the container copied through
//   the copier (with the plan's first strategy, else the file manager's), unpacked at the destination
//   and checked byte for byte against the originals;
// - `photoAnalysis`: the photo files copied one after another, every step of every file timed, once to
//   the destination and once, as the control, to a local folder;
// - `parallelFiles` / `serialCreate`: the photo files copied with 1, 2, 4 … files in flight (the
//   profile's levels), creations free or one at a time through the create gate.
// Every folder a run makes is claimed new (one already there fails the run, and is left alone) and is
// removed through the injected removal once measured. The copier and removal are the companion's file
// code or a test's double; the analyses read and write files themselves, block by block.
//
// Threads: `run` blocks on the calling thread (a worker, never the screen's thread) and calls the
// copier, the removal and the progress handler there, the copier's and the workers' threads calling
// back from theirs (never two at once). The runner starts no thread: the injected `Workers` runs a
// level's copies at once (without one they run one after another). `cancel` may be called from any
// thread and stops the run before its next copy, the running copies at their next block. One run per
// runner.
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
  // Runs `body(0)` … `body(count - 1)` on `count` threads at once and returns when all have returned.
  using Workers =
      std::function<void(std::int64_t count, const std::function<void(std::int64_t worker)>& body)>;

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
    StorageBenchmarkScope scope = StorageBenchmarkScope::allStrategies;
    std::int64_t blockBytes = 1 << 20;            // the analyses' read and write block
    std::vector<std::int64_t> concurrencyLevels;  // empty: the profile's levels
  };

  // Files in flight at each level of the parallel analyses: quick 1, 2, 4; standard up to 8;
  // thorough up to 16.
  static std::vector<std::int64_t> concurrencyLevels(StorageBenchmarkProfile profile);

  StorageBenchmarkRunner(Copier copier, RemoveOwned removeOwned, StorageBenchmarkContext context,
                         Clock clock = {}, Workers workers = {});

  // The report of the plan's scope. Its outcome is `cancelled` when cancelled (what was measured so
  // far stays), `failed` when no copy of the strategy comparison succeeded or an analysis could not be
  // completed (its record then absent, or for the container marked `failed`), else `completed` (a
  // failed copy of the comparison marks its workload `failed`). The first folder that could not be
  // removed is `cleanupFailurePath`. `failure` holds the first failure's words.
  StorageBenchmarkReport run(const Plan& plan, const ProgressHandler& onProgress);
  // The words of the last run's first failure (a copy, an analysis step), if any.
  std::optional<std::string> failure() const;

  void cancel();
  bool isCancelled() const;

  // The folder a strategy's copy of a workload goes to: "<destination>/<strategy id>-<workload>-<n>".
  static std::filesystem::path copyFolder(const Plan& plan, const StorageBenchmarkStrategy& strategy,
                                          StorageBenchmarkWorkload workload, int repetition);

 private:
  struct Run;
  void runStrategies(const Plan& plan, Run& run);
  void runContainer(const Plan& plan, Run& run);
  void runPhotoAnalysis(const Plan& plan, Run& run);
  void runParallel(const Plan& plan, bool serialCreates, Run& run);
  // Claims `folder` as the run's own: false (with a failure noted) when it exists or cannot be made.
  bool claimFolder(const std::filesystem::path& folder, Run& run);
  void remove(const std::filesystem::path& owned, Run& run);
  void noteFailure(std::string words);

  Copier copier_;
  RemoveOwned removeOwned_;
  StorageBenchmarkContext context_;
  Clock clock_;
  Workers workers_;
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::optional<std::string> failure_;
};

}  // namespace kelmora
