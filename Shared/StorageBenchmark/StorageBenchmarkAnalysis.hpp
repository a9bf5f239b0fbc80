#pragma once

#include <cstdint>
#include <vector>

#include "Shared/StorageBenchmark/StorageBenchmarkRecords.hpp"

// How the benchmark's measurements become its statistics: pure functions over samples, so that the
// figures a report shows can be checked without a slow disk.
namespace kelmora::StorageBenchmarkAnalysis {

// Total, mean, median (the mean of the two middle values of an even count), 95th percentile by nearest
// rank (the value at rank ceil(0.95 n)) and maximum; all 0 for no values.
StorageBenchmarkPhaseStats phaseStats(std::vector<double> values);

// One photo transfer run from its file samples and the gaps between files. `otherSeconds` is the wall
// time not spent in any timed step nor between files (never below 0).
StorageBenchmarkPhotoTransferSummary photoTransfer(const std::vector<StorageBenchmarkFileSample>& samples,
                                                   const std::vector<double>& gaps, double wallSeconds,
                                                   std::int64_t blockBytes);

// What one concurrency level measured, before it is compared with the others.
struct LevelRun {
  std::int64_t concurrency = 1;
  double wallSeconds = 0;
  std::int64_t blockBytes = 0;
  std::vector<StorageBenchmarkFileSample> samples;
  std::int64_t maxPipelines = 0, maxCreates = 0, maxCloses = 0;
};

// A level's statistics. Its throughput is its bytes over its wall time; the write-only throughput is
// its bytes over the write time of one worker (all write time shared by the workers that ran at once).
// Speed-ups are left for `parallel`.
StorageBenchmarkParallelLevel level(const LevelRun& run);

// The levels compared: each level's speed-up is the first level's wall time over its own. The best
// level is the lowest concurrency whose throughput comes within 5% of the highest measured; scaling
// runs from the first level to the best; `littleFurtherImprovement` holds when levels above the best
// were measured and none gained 5% on it.
StorageBenchmarkParallelAnalysis parallel(std::vector<StorageBenchmarkParallelLevel> levels,
                                          std::int64_t fileCount, std::int64_t fileBytes,
                                          std::int64_t blockBytes);

}  // namespace kelmora::StorageBenchmarkAnalysis
