/*
 * Reduces raw file timings to statistics and compares concurrency levels. phaseStats condenses one
 * list of values; photoTransfer and level feed it one list per timed field, gathered from the
 * samples through a member pointer. parallel then takes the finished levels, fills in the
 * speed-ups that level leaves open and picks the best one. It expects the baseline first and
 * concurrency ascending, since it does not sort.
 */
#include "Shared/StorageBenchmark/StorageBenchmarkAnalysis.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelmora::StorageBenchmarkAnalysis {

namespace {

// The share of throughput treated as a tie, used both to choose the best level and to judge
// whether the levels above it still gain.
constexpr double kCloseToBest = 0.05;

// Copies one field of each sample into a list of its own, which phaseStats is then free to
// reorder.
template <class Field>
std::vector<double> gather(const std::vector<StorageBenchmarkFileSample>& samples, Field field) {
  std::vector<double> values;
  values.reserve(samples.size());
  for (const auto& sample : samples) values.push_back(sample.*field);
  return values;
}

// Counts decimal megabytes of 1e6 bytes. A time of zero or less yields 0 instead of an infinite or
// negative rate.
double megabytesPerSecond(std::int64_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0;
}

}  // namespace

// Works on its own copy because sorting reorders the values; callers that are done with a list
// move it in.
StorageBenchmarkPhaseStats phaseStats(std::vector<double> values) {
  StorageBenchmarkPhaseStats stats;
  if (values.empty()) return stats;
  std::ranges::sort(values);
  const auto n = values.size();
  stats.count = static_cast<std::int64_t>(n);
  stats.total = std::accumulate(values.begin(), values.end(), 0.0);
  stats.average = stats.total / static_cast<double>(n);
  // For the sorted values 1, 2, 4, 10 the middle pair is at indexes 1 and 2, so the median is 3.
  stats.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  // Ranks count from 1, hence the subtraction below: 20 values give rank 19 and index 18, while 10
  // values give rank 10, which is the maximum.
  const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n)));
  stats.p95 = values[std::max<std::size_t>(rank, 1) - 1];
  stats.maximum = values.back();
  return stats;
}

StorageBenchmarkPhotoTransferSummary photoTransfer(const std::vector<StorageBenchmarkFileSample>& samples,
                                                   const std::vector<double>& gaps, double wallSeconds,
                                                   std::int64_t blockBytes) {
  using S = StorageBenchmarkFileSample;
  StorageBenchmarkPhotoTransferSummary summary;
  summary.fileCount = static_cast<std::int64_t>(samples.size());
  summary.wallSeconds = wallSeconds;
  summary.blockBytes = blockBytes;
  std::vector<double> complete, all, first, following;
  for (const auto& sample : samples) {
    summary.bytes += sample.bytes;
    // The file's whole span, from the start of opening the source to the end of closing it, in
    // seconds. An end that is not after the start counts as 0.
    complete.push_back(sample.sourceCloseEnd > sample.sourceOpenStart
                           ? static_cast<double>(sample.sourceCloseEnd - sample.sourceOpenStart) / 1e9
                           : 0.0);
    // Keeps each file's first block apart from the later ones. A file of one block adds nothing to
    // `following`, and an empty file adds to none of the lists.
    for (std::size_t i = 0; i < sample.writeDurations.size(); ++i) {
      all.push_back(sample.writeDurations[i]);
      (i == 0 ? first : following).push_back(sample.writeDurations[i]);
    }
  }
  summary.sourceOpen = phaseStats(gather(samples, &S::sourceOpen));
  summary.destinationOpen = phaseStats(gather(samples, &S::destinationOpen));
  summary.read = phaseStats(gather(samples, &S::read));
  summary.write = phaseStats(gather(samples, &S::write));
  summary.destinationClose = phaseStats(gather(samples, &S::destinationClose));
  summary.sourceClose = phaseStats(gather(samples, &S::sourceClose));
  summary.interFile = phaseStats(gaps);
  summary.completeFile = phaseStats(std::move(complete));
  summary.timeToFirstWrite = phaseStats(gather(samples, &S::timeToFirstWrite));
  summary.blockWrites = phaseStats(std::move(all));
  summary.firstWrites = phaseStats(std::move(first));
  summary.followingWrites = phaseStats(std::move(following));
  // The wait at the create gate is not among these terms, so any such wait ends up in
  // otherSeconds. With 10 s of wall time and 9.4 s timed, 0.6 s remain; a sum above the wall time
  // gives 0.
  const double timed = summary.sourceOpen.total + summary.destinationOpen.total + summary.read.total +
                       summary.write.total + summary.destinationClose.total + summary.sourceClose.total +
                       summary.interFile.total;
  summary.otherSeconds = std::max(0.0, wallSeconds - timed);
  return summary;
}

StorageBenchmarkParallelLevel level(const LevelRun& run) {
  using S = StorageBenchmarkFileSample;
  StorageBenchmarkParallelLevel level;
  level.concurrency = run.concurrency;
  level.fileCount = static_cast<std::int64_t>(run.samples.size());
  for (const auto& sample : run.samples) level.bytes += sample.bytes;
  level.wallSeconds = run.wallSeconds;
  level.sourceOpen = phaseStats(gather(run.samples, &S::sourceOpen));
  level.destinationOpen = phaseStats(gather(run.samples, &S::destinationOpen));
  level.createGateWait = phaseStats(gather(run.samples, &S::createGateWait));
  level.read = phaseStats(gather(run.samples, &S::read));
  level.write = phaseStats(gather(run.samples, &S::write));
  level.destinationClose = phaseStats(gather(run.samples, &S::destinationClose));
  level.sourceClose = phaseStats(gather(run.samples, &S::sourceClose));
  level.maxActivePipelines = run.maxPipelines;
  level.maxSimultaneousCreates = run.maxCreates;
  level.maxSimultaneousCloses = run.maxCloses;
  level.blockBytes = run.blockBytes;
  level.effectiveMegabytesPerSecond = megabytesPerSecond(level.bytes, run.wallSeconds);
  // No more workers than files can write at once, and the minimum of 1 keeps the division valid
  // when there are no files. With concurrency 8, 3 files and 6 s of summed write time, each worker
  // counts as writing for 2 s.
  const auto workers = std::max<std::int64_t>(1, std::min(run.concurrency, level.fileCount));
  level.writeOnlyMegabytesPerSecond =
      megabytesPerSecond(level.bytes, level.write.total / static_cast<double>(workers));
  return level;
}

StorageBenchmarkParallelAnalysis parallel(std::vector<StorageBenchmarkParallelLevel> levels,
                                          std::int64_t fileCount, std::int64_t fileBytes,
                                          std::int64_t blockBytes) {
  StorageBenchmarkParallelAnalysis analysis;
  analysis.fileCount = fileCount;
  analysis.fileBytes = fileBytes;
  analysis.blockBytes = blockBytes;
  // The steps below read the first level, so an empty list returns early with just the three
  // arguments filled in.
  if (levels.empty()) return analysis;
  analysis.bytes = levels.front().bytes;
  const double baseWall = levels.front().wallSeconds;
  double highest = 0;
  for (auto& level : levels) {
    // The first level is its own baseline with a speed-up of 1. A level taking 4 s against a first
    // level of 10 s gets 2.5, or 150 percent.
    level.speedup = level.wallSeconds > 0 ? baseWall / level.wallSeconds : 0.0;
    level.speedupPercent = (level.speedup - 1) * 100;
    highest = std::max(highest, level.effectiveMegabytesPerSecond);
  }
  std::size_t best = 0;
  // Stops at the first level within the tie margin of the highest. With 100, 180, 196 and 200 MB/s
  // the bar is 190, so the third level wins although the fourth is faster.
  while (best + 1 < levels.size() && levels[best].effectiveMegabytesPerSecond < highest * (1 - kCloseToBest))
    ++best;
  const auto& chosen = levels[best];
  analysis.bestConcurrency = chosen.concurrency;
  analysis.bestThroughput = chosen.effectiveMegabytesPerSecond;
  analysis.bestSpeedup = chosen.speedup;
  analysis.scalingFrom = levels.front().concurrency;
  analysis.scalingTo = chosen.concurrency;
  const double from = levels.front().effectiveMegabytesPerSecond;
  analysis.scalingPercent = from > 0 ? (chosen.effectiveMegabytesPerSecond / from - 1) * 100 : 0.0;
  // False when the best level is the last one, since nothing above it was measured. With 196 MB/s
  // chosen and 200 above it, the bar is 205.8, so the result is true.
  analysis.littleFurtherImprovement =
      best + 1 < levels.size() &&
      std::all_of(levels.begin() + static_cast<std::ptrdiff_t>(best) + 1, levels.end(),
                  [&](const auto& level) {
                    return level.effectiveMegabytesPerSecond <
                           chosen.effectiveMegabytesPerSecond * (1 + kCloseToBest);
                  });
  // Moved last, because the steps above still read `levels`.
  analysis.levels = std::move(levels);
  return analysis;
}

}  // namespace kelmora::StorageBenchmarkAnalysis
