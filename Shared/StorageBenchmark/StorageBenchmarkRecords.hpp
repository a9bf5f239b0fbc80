/*
 * Defines the values that travel between the screen, the runner and a copier. A copier receives a
 * `StorageBenchmarkCopyRequest` and answers with a measurement, which the runner gathers into rows
 * of the report; single-file samples are condensed into phase statistics for the photo and
 * parallel analyses instead. Progress travels separately, as one variant that names the current
 * stage. `StorageBenchmarkModel` relies on the equality operators here to skip notifications when
 * a value has not changed.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Library/KelmoraLibraryVolumeKind.hpp"

// What a storage benchmark of the companion produces and shows: the choices, copy strategies, the copy
// request a copier is given, measurements, analyses, the space check, the report and the progress.
// Plain values compared field by field; none is stored or sent. Bytes are 64-bit counts, durations
// seconds, speeds megabytes per second. `StorageBenchmarkRunner` produces the strategy comparison;
// the other analyses are shapes a fuller runner fills.
namespace kelmora {

// The number of each enumerator is its index in the name table behind `rawValue`, so adding or
// moving one here or in the scope enum needs the same change there.
enum class StorageBenchmarkProfile { quick, standard, thorough };
enum class StorageBenchmarkScope { allStrategies, containerOnly, photoAnalysis, parallelFiles, serialCreate };
// The raw names become part of the folder names of the strategy comparison.
enum class StorageBenchmarkWorkload { large, photo };
enum class StorageBenchmarkContainerPhase { pack, transfer, unpack };
// The runner decides between these once, at the end of a run, and a cancelled run counts as
// cancelled even when something failed as well.
enum class StorageBenchmarkOutcome { completed, cancelled, destinationLost, failed, notEnoughSpace };
std::string_view rawValue(StorageBenchmarkProfile profile);
std::string_view rawValue(StorageBenchmarkScope scope);
std::string_view rawValue(StorageBenchmarkWorkload workload);
std::optional<StorageBenchmarkProfile> storageBenchmarkProfileFromRaw(std::string_view text);
std::optional<StorageBenchmarkScope> storageBenchmarkScopeFromRaw(std::string_view text);

// Free space: a byte count, or not known (0 known bytes is not unknown).
struct StorageBenchmarkCapacity {
  std::optional<std::int64_t> knownBytes;
  static StorageBenchmarkCapacity known(std::int64_t bytes) { return {bytes}; }
  static StorageBenchmarkCapacity unknown() { return {}; }
  friend bool operator==(const StorageBenchmarkCapacity&, const StorageBenchmarkCapacity&) = default;
};

// The `id` names both the report row and the folders copied into, so a change to its format
// changes paths on the destination.
struct StorageBenchmarkStrategy {
  struct Stream {
    std::int64_t blockBytes = 0;
    std::int64_t parallelism = 1;
    friend bool operator==(const Stream&, const Stream&) = default;
  };
  struct FileManager {
    friend bool operator==(const FileManager&, const FileManager&) = default;
  };
  // A default strategy holds the first alternative, `Stream` with 0 block bytes and parallelism 1,
  // whose id is "stream-0-1".
  std::variant<Stream, FileManager> kind;

  // "fileManager", or "stream-<blockBytes>-<parallelism>".
  std::string id() const;
  friend bool operator==(const StorageBenchmarkStrategy&, const StorageBenchmarkStrategy&) = default;
};

struct StorageBenchmarkVolumeInfo {
  KelmoraLibraryVolumeKind kind = KelmoraLibraryVolumeKind::unknown;
  std::string volumeName;
  std::optional<std::string> protocolLabel;
  friend bool operator==(const StorageBenchmarkVolumeInfo&, const StorageBenchmarkVolumeInfo&) = default;
};

// Given to the runner when it is built and put unchanged into the report.
struct StorageBenchmarkContext {
  std::string appVersion;
  std::string systemVersion;
  Date date;
  friend bool operator==(const StorageBenchmarkContext&, const StorageBenchmarkContext&) = default;
};

// What a copier is given. The callbacks run on the copier's workers.
struct StorageBenchmarkCopyRequest {
  std::vector<std::filesystem::path> sources;
  // The runner passes a folder it has not created itself, and has it removed after the copy
  // whether that succeeded or not.
  std::filesystem::path destinationDirectory;
  StorageBenchmarkStrategy strategy;
  // The runner divides by this for the progress fraction; it does not check the copied bytes
  // against it.
  std::int64_t expectedBytes = 0;
  std::function<bool()> isCancelled;                // polled; true stops the copy
  // These are increments, not running totals: reports of 3 and 5 add up to 8. Workers may call it
  // at the same time, as the runner sums them in an atomic.
  std::function<void(std::int64_t bytes)> onDelta;  // bytes since the last report
  // The runner always sets this and the next callback, to functions that do nothing.
  std::function<void()> onWorkerEnter;
  std::function<void()> onWorkerLeave;
};

// The runner takes `seconds` as one sample and adds `bytes` to the report's transferred total.
struct StorageBenchmarkCopyMeasurement {
  std::int64_t bytes = 0;
  std::int64_t fileCount = 0;
  double seconds = 0;
  friend bool operator==(const StorageBenchmarkCopyMeasurement&,
                         const StorageBenchmarkCopyMeasurement&) = default;
};

// A benchmark file or folder that could not be removed.
struct StorageBenchmarkCleanupIssue {
  std::string path;
  friend bool operator==(const StorageBenchmarkCleanupIssue&, const StorageBenchmarkCleanupIssue&) = default;
};

// One strategy's outcome for one workload. `samples` has the seconds of each repetition that
// succeeded, while `bytes` and `fileCount` describe the latest of those and are not sums. `failed`
// can stand beside samples: of three repetitions with one error, two samples remain and `failed`
// is true.
struct StorageBenchmarkWorkloadResult {
  std::vector<double> samples;
  std::int64_t bytes = 0;
  std::int64_t fileCount = 0;
  bool failed = false;
  friend bool operator==(const StorageBenchmarkWorkloadResult&,
                         const StorageBenchmarkWorkloadResult&) = default;
};

// A run cancelled partway still adds the row it was working on, so `photo` may be empty while
// `large` has samples.
struct StorageBenchmarkRow {
  StorageBenchmarkStrategy strategy;
  StorageBenchmarkWorkloadResult large;
  StorageBenchmarkWorkloadResult photo;
  std::string id() const { return strategy.id(); }
  friend bool operator==(const StorageBenchmarkRow&, const StorageBenchmarkRow&) = default;
};

// A default value has `count` 0, which sets a phase without values apart from one that took no
// measurable time.
struct StorageBenchmarkPhaseStats {
  double total = 0, average = 0, median = 0, p95 = 0, maximum = 0;
  std::int64_t count = 0;
  friend bool operator==(const StorageBenchmarkPhaseStats&, const StorageBenchmarkPhaseStats&) = default;
};

// The runner fills the steps in order: pack, transfer, unpack, validation. A run that ends early
// leaves the later times at 0, and `containerBytes` stays 0 until packing has succeeded.
// `transferSeconds` is the copier's own figure; the other times come from the runner's clock.
struct StorageBenchmarkContainerResult {
  std::int64_t fileCount = 0;
  std::int64_t originalBytes = 0;
  std::int64_t containerBytes = 0;
  double packSeconds = 0, transferSeconds = 0, unpackSeconds = 0, validationSeconds = 0;
  // Stays false when packing or unpacking was merely cancelled.
  bool failed = false;
  friend bool operator==(const StorageBenchmarkContainerResult&,
                         const StorageBenchmarkContainerResult&) = default;
};

// Built by `StorageBenchmarkAnalysis::photoTransfer` from the file samples, the gaps between
// files, the wall time of the whole pass and the block size.
struct StorageBenchmarkPhotoTransferSummary {
  std::int64_t fileCount = 0;
  std::int64_t bytes = 0;
  double wallSeconds = 0;
  StorageBenchmarkPhaseStats sourceOpen, destinationOpen, read, write, destinationClose, sourceClose;
  StorageBenchmarkPhaseStats interFile;
  StorageBenchmarkPhaseStats completeFile;
  double otherSeconds = 0;
  StorageBenchmarkPhaseStats timeToFirstWrite;
  StorageBenchmarkPhaseStats blockWrites, firstWrites, followingWrites;
  std::int64_t blockBytes = 0;
  friend bool operator==(const StorageBenchmarkPhotoTransferSummary&,
                         const StorageBenchmarkPhotoTransferSummary&) = default;
};

// `photo` is the pass to the destination, `control` the same files copied to a local folder. The
// runner reports the pair only when both passes ended, so neither half is a leftover default.
struct StorageBenchmarkPhotoAnalysis {
  StorageBenchmarkPhotoTransferSummary photo;
  StorageBenchmarkPhotoTransferSummary control;
  friend bool operator==(const StorageBenchmarkPhotoAnalysis&,
                         const StorageBenchmarkPhotoAnalysis&) = default;
};

// One pass over the whole photo set with a given number of workers. The three maxima are taken
// from the overlap counter of that pass alone.
struct StorageBenchmarkParallelLevel {
  std::int64_t concurrency = 0;
  std::int64_t fileCount = 0;
  std::int64_t bytes = 0;
  double wallSeconds = 0;
  StorageBenchmarkPhaseStats sourceOpen, destinationOpen, createGateWait, read, write, destinationClose,
      sourceClose;
  std::int64_t maxActivePipelines = 0, maxSimultaneousCreates = 0, maxSimultaneousCloses = 0;
  std::int64_t blockBytes = 0;
  double speedup = 0, speedupPercent = 0, effectiveMegabytesPerSecond = 0, writeOnlyMegabytesPerSecond = 0;
  // Concurrency identifies a level, so a plan that lists the same number twice yields two levels
  // with equal ids.
  std::int64_t id() const { return concurrency; }
  friend bool operator==(const StorageBenchmarkParallelLevel&,
                         const StorageBenchmarkParallelLevel&) = default;
};

// Used for both parallel scopes; the report field it lands in tells whether creates were
// serialised.
struct StorageBenchmarkParallelAnalysis {
  std::int64_t fileCount = 0;
  std::int64_t fileBytes = 0;
  std::int64_t bytes = 0;
  std::int64_t blockBytes = 0;
  std::vector<StorageBenchmarkParallelLevel> levels;  // in the order measured
  std::int64_t bestConcurrency = 0;
  double bestThroughput = 0;
  double bestSpeedup = 0;
  std::int64_t scalingFrom = 0, scalingTo = 0;
  double scalingPercent = 0;
  bool littleFurtherImprovement = false;
  friend bool operator==(const StorageBenchmarkParallelAnalysis&,
                         const StorageBenchmarkParallelAnalysis&) = default;
};

struct StorageBenchmarkSpaceCheck {
  enum class Decision { allowed, allowedWithUnknownDestination, blocked };
  // Starts as blocked, so a check that nobody filled in keeps `StorageBenchmarkModel::canStart`
  // false. The other two decisions let a run start.
  Decision decision = Decision::blocked;
  std::int64_t testDataLocal = 0, testDataDestination = 0;
  std::int64_t localNeeded = 0, destinationNeeded = 0;
  StorageBenchmarkCapacity local, destination;
  friend bool operator==(const StorageBenchmarkSpaceCheck&, const StorageBenchmarkSpaceCheck&) = default;
};

// `scope` tells which part to read: `rows` for the strategy comparison, otherwise one of the
// optionals. The photo and parallel analyses are absent after a cancel or an error, while a
// container result is present even then, with the steps reached so far.
struct StorageBenchmarkReport {
  std::string targetPath;
  StorageBenchmarkVolumeInfo volume;
  StorageBenchmarkProfile profile = StorageBenchmarkProfile::standard;
  StorageBenchmarkContext context;
  std::string localBenchmarkPath;
  std::string destinationBenchmarkPath;
  // The first two are the planned sizes of a single copy. `transferredBytes` adds up the copies
  // that succeeded: three repetitions of a 100-byte workload add 300. The local control pass is
  // left out.
  std::int64_t largeBytes = 0, photoBytes = 0, transferredBytes = 0;
  std::vector<StorageBenchmarkRow> rows;
  std::optional<StorageBenchmarkContainerResult> container;
  std::optional<StorageBenchmarkPhotoAnalysis> photoAnalysis;
  std::optional<StorageBenchmarkParallelAnalysis> parallelAnalysis;
  std::optional<StorageBenchmarkParallelAnalysis> serialCreateAnalysis;
  StorageBenchmarkScope scope = StorageBenchmarkScope::allStrategies;
  StorageBenchmarkOutcome outcome = StorageBenchmarkOutcome::completed;
  // The first path that could not be removed; later ones are not recorded.
  std::optional<std::string> cleanupFailurePath;
  friend bool operator==(const StorageBenchmarkReport&, const StorageBenchmarkReport&) = default;
};

// The model tells stages apart by the variant's index alone, so two `Transferring` values with
// different strategies count as the same stage and may be throttled.
struct StorageBenchmarkProgress {
  struct Transferring {
    // `index` starts at 0 and counts strategies, not copies, so it stays the same through a
    // strategy's workloads and repetitions.
    std::int64_t index = 0, count = 0;
    StorageBenchmarkStrategy strategy;
    StorageBenchmarkWorkload workload = StorageBenchmarkWorkload::large;
    double fraction = 0, megabytesPerSecond = 0;
    friend bool operator==(const Transferring&, const Transferring&) = default;
  };
  struct Container {
    StorageBenchmarkContainerPhase phase = StorageBenchmarkContainerPhase::pack;
    double fraction = 0;
    friend bool operator==(const Container&, const Container&) = default;
  };
  struct Analyzing {
    // True during the local comparison pass.
    bool control = false;
    double fraction = 0, megabytesPerSecond = 0;
    friend bool operator==(const Analyzing&, const Analyzing&) = default;
  };
  struct ParallelFiles {
    std::int64_t concurrency = 0;
    double fraction = 0, megabytesPerSecond = 0;
    friend bool operator==(const ParallelFiles&, const ParallelFiles&) = default;
  };
  struct SerialCreate {
    std::int64_t concurrency = 0;
    double fraction = 0, megabytesPerSecond = 0;
    friend bool operator==(const SerialCreate&, const SerialCreate&) = default;
  };
  struct Generating {
    friend bool operator==(const Generating&, const Generating&) = default;
  };
  struct Warmup {
    friend bool operator==(const Warmup&, const Warmup&) = default;
  };
  struct Cleaning {
    friend bool operator==(const Cleaning&, const Cleaning&) = default;
  };
  // The initialiser is needed: without it the variant would start as its first alternative,
  // `Transferring`.
  std::variant<Transferring, Container, Analyzing, ParallelFiles, SerialCreate, Generating, Warmup, Cleaning>
      stage{Generating{}};
  friend bool operator==(const StorageBenchmarkProgress&, const StorageBenchmarkProgress&) = default;
};

// One file of a photo transfer run; clock values are a monotonic clock's nanoseconds.
struct StorageBenchmarkFileSample {
  // These two place a file in time: the gap between files is the next file's open start minus the
  // previous file's close end. The durations below are already in seconds.
  std::uint64_t sourceOpenStart = 0, sourceCloseEnd = 0;
  double sourceOpen = 0, destinationOpen = 0, read = 0, write = 0, destinationClose = 0, sourceClose = 0;
  double createGateWait = 0, timeToFirstWrite = 0;
  std::vector<double> writeDurations;
  std::int64_t bytes = 0;
  friend bool operator==(const StorageBenchmarkFileSample&, const StorageBenchmarkFileSample&) = default;
};

}  // namespace kelmora
