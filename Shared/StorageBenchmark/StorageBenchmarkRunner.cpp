#include "Shared/StorageBenchmark/StorageBenchmarkRunner.hpp"

#include <atomic>

#include "Shared/StorageBenchmark/StorageBenchmarkShared.hpp"

namespace kelmora {

StorageBenchmarkRunner::StorageBenchmarkRunner(Copier copier, RemoveOwned removeOwned,
                                               StorageBenchmarkContext context, Clock clock)
    : copier_(std::move(copier)),
      removeOwned_(std::move(removeOwned)),
      context_(std::move(context)),
      clock_(std::move(clock)) {
  if (!clock_) {
    clock_ = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
  }
}

void StorageBenchmarkRunner::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
}

bool StorageBenchmarkRunner::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

std::filesystem::path StorageBenchmarkRunner::copyFolder(const Plan& plan,
                                                         const StorageBenchmarkStrategy& strategy,
                                                         StorageBenchmarkWorkload workload, int repetition) {
  return plan.destinationDirectory /
         (strategy.id() + "-" + std::string(rawValue(workload)) + "-" + std::to_string(repetition + 1));
}

StorageBenchmarkReport StorageBenchmarkRunner::run(const Plan& plan, const ProgressHandler& onProgress) {
  StorageBenchmarkReport report;
  report.targetPath = plan.destinationDirectory.string();
  report.volume = plan.volume;
  report.profile = plan.profile;
  report.context = context_;
  report.localBenchmarkPath = plan.localBenchmarkPath.string();
  report.destinationBenchmarkPath = plan.destinationDirectory.string();
  report.largeBytes = plan.largeBytes;
  report.photoBytes = plan.photoBytes;
  report.scope = StorageBenchmarkScope::allStrategies;

  const auto emit = [&](StorageBenchmarkProgress progress) {
    if (onProgress) onProgress(progress);
  };
  bool anySucceeded = false;
  bool anyCopied = false;
  const auto count = static_cast<std::int64_t>(plan.strategies.size());
  for (std::int64_t index = 0; index < count && !isCancelled(); ++index) {
    const auto& strategy = plan.strategies[static_cast<std::size_t>(index)];
    StorageBenchmarkRow row{strategy, {}, {}};
    for (const auto workload : {StorageBenchmarkWorkload::large, StorageBenchmarkWorkload::photo}) {
      const bool large = workload == StorageBenchmarkWorkload::large;
      auto& result = large ? row.large : row.photo;
      const auto& sources = large ? plan.largeSources : plan.photoSources;
      const auto expected = large ? plan.largeBytes : plan.photoBytes;
      for (int repetition = 0; repetition < plan.repetitions && !isCancelled(); ++repetition) {
        const auto folder = copyFolder(plan, strategy, workload, repetition);
        ProgressGate gate(progressInterval);
        std::atomic<std::int64_t> copied = 0;
        const double started = clock_();
        // The copier's workers report deltas concurrently; the gate sums them between reports.
        const StorageBenchmarkCopyRequest request{
            .sources = sources,
            .destinationDirectory = folder,
            .strategy = strategy,
            .expectedBytes = expected,
            .isCancelled = [this] { return isCancelled(); },
            .onDelta =
                [&](std::int64_t bytes) {
                  const auto total = copied += bytes;
                  const double now = clock_();
                  if (!gate.add(bytes, now)) return;
                  const double elapsed = now - started;
                  const double fraction =
                      expected > 0 ? static_cast<double>(total) / static_cast<double>(expected) : 1.0;
                  const double speed = elapsed > 0 ? static_cast<double>(total) / 1e6 / elapsed : 0;
                  emit({StorageBenchmarkProgress::Transferring{index, count, strategy, workload, fraction,
                                                               speed}});
                },
            .onWorkerEnter = [] {},
            .onWorkerLeave = [] {},
        };
        const auto measured = copier_(request);
        anyCopied = true;
        if (measured && !isCancelled()) {
          anySucceeded = true;
          result.samples.push_back(measured->seconds);
          result.bytes = measured->bytes;
          result.fileCount = measured->fileCount;
          report.transferredBytes += measured->bytes;
        } else if (!measured) {
          result.failed = true;
        }
        if (auto removed = removeOwned_(folder); !removed && !report.cleanupFailurePath)
          report.cleanupFailurePath = removed.error().path;
      }
    }
    report.rows.push_back(std::move(row));
  }
  emit({StorageBenchmarkProgress::Cleaning{}});
  if (isCancelled())
    report.outcome = StorageBenchmarkOutcome::cancelled;
  else if (anyCopied && !anySucceeded)
    report.outcome = StorageBenchmarkOutcome::failed;
  return report;
}

}  // namespace kelmora
