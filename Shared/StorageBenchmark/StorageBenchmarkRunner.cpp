/*
 * Carries out one benchmark and returns its report. `run` fills in the plan's details, follows the
 * path its scope selects, then derives the outcome from the flags that path left in `Run`. The
 * paths share one pattern: copy into a folder of their own, time it, have the folder removed, and
 * record the figures. `cancel` may come from another thread; it only raises a flag, which is
 * polled between copies and handed to them as a callback. The first failure's words are kept for
 * `failure`, apart from the report.
 */
#include "Shared/StorageBenchmark/StorageBenchmarkRunner.hpp"

#include <atomic>

#include "Shared/StorageBenchmark/StorageBenchmarkAnalysis.hpp"
#include "Shared/StorageBenchmark/StorageBenchmarkContainer.hpp"
#include "Shared/StorageBenchmark/StorageBenchmarkFileProbe.hpp"
#include "Shared/StorageBenchmark/StorageBenchmarkShared.hpp"

namespace kelmora {

namespace {

// The unpack step looks for this name inside the destination folder, so a copier has to keep the
// source's file name.
constexpr const char* kContainerName = "container.kbc";

// Capped because more bytes than planned may arrive: 150 of 100 gives 1.0. Nothing expected counts
// as done.
double ratio(std::int64_t done, std::int64_t expected) {
  return expected > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(expected)) : 1.0;
}

// Megabytes are decimal: 50,000,000 bytes in 2 s give 25. A delta that arrives before the clock
// has moved gives 0, not a division by zero.
double speed(std::int64_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0;
}

std::int64_t bytesOf(const std::vector<StorageBenchmarkFileSample>& samples) {
  std::int64_t bytes = 0;
  for (const auto& sample : samples) bytes += sample.bytes;
  return bytes;
}

}  // namespace

// One run's report and its bookkeeping. Progress may come from several workers: `emit` lets one
// through at a time.
struct StorageBenchmarkRunner::Run {
  StorageBenchmarkReport report;
  // A reference to the caller's handler, so a `Run` must not outlive the `run` call it belongs to.
  const ProgressHandler& onProgress;
  std::mutex emitting;
  // Set after each copier call, successful or not. Together with the next flag it tells "all
  // copies failed" from "no copy was tried".
  bool anyCopied = false;
  bool anySucceeded = false;
  bool analysisFailed = false;

  // The lock is held while the handler runs, so a slow handler holds up the workers that want to
  // report.
  void emit(const StorageBenchmarkProgress& progress) {
    if (!onProgress) return;
    std::lock_guard lock(emitting);
    onProgress(progress);
  }
};

StorageBenchmarkRunner::StorageBenchmarkRunner(Copier copier, RemoveOwned removeOwned,
                                               StorageBenchmarkContext context, Clock clock, Workers workers)
    : copier_(std::move(copier)),
      removeOwned_(std::move(removeOwned)),
      context_(std::move(context)),
      clock_(std::move(clock)),
      workers_(std::move(workers)) {
  // The default is monotonic, so a change of the system time cannot distort a duration. A clock
  // passed in must return seconds as well.
  if (!clock_) {
    clock_ = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
  }
  // The default runs the bodies one after another on the calling thread. In `runParallel` the
  // first body then takes all the files and the others find none left, so real concurrency needs a
  // `Workers` that starts threads.
  if (!workers_) {
    workers_ = [](std::int64_t count, const std::function<void(std::int64_t)>& body) {
      for (std::int64_t worker = 0; worker < count; ++worker) body(worker);
    };
  }
}

// The flag is not lowered again here, so a runner that was cancelled ends a further run as
// cancelled too.
void StorageBenchmarkRunner::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
}

bool StorageBenchmarkRunner::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

std::optional<std::string> StorageBenchmarkRunner::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

// The first words win, since later failures often just follow from the first.
void StorageBenchmarkRunner::noteFailure(std::string words) {
  std::lock_guard lock(mutex_);
  if (!failure_) failure_ = std::move(words);
}

std::vector<std::int64_t> StorageBenchmarkRunner::concurrencyLevels(StorageBenchmarkProfile profile) {
  switch (profile) {
    case StorageBenchmarkProfile::quick:
      return {1, 2, 4};
    case StorageBenchmarkProfile::standard:
      return {1, 2, 4, 8};
    case StorageBenchmarkProfile::thorough:
      return {1, 2, 4, 8, 16};
  }
  // Reached only by a value outside the enumerators, as each case above returns.
  return {1};
}

// The first photo repetition of strategy "stream-1048576-4" goes to "stream-1048576-4-photo-1";
// repetitions are counted from 1 in the name.
std::filesystem::path StorageBenchmarkRunner::copyFolder(const Plan& plan,
                                                         const StorageBenchmarkStrategy& strategy,
                                                         StorageBenchmarkWorkload workload, int repetition) {
  return plan.destinationDirectory /
         (strategy.id() + "-" + std::string(rawValue(workload)) + "-" + std::to_string(repetition + 1));
}

// Creates only the last level of the path, so the parent folder must exist. A refusal also sets
// `analysisFailed`, which makes the outcome failed unless the run was cancelled; callers only need
// to stop.
bool StorageBenchmarkRunner::claimFolder(const std::filesystem::path& folder, Run& run) {
  std::error_code error;
  // A folder already there may be the user's own: it is neither written into nor removed.
  if (!std::filesystem::create_directory(folder, error)) {
    // `create_directory` returns false without an error when the directory is already there, hence
    // the second wording.
    noteFailure("cannot claim " + folder.string() + ": " + (error ? error.message() : "it exists already"));
    run.analysisFailed = true;
    return false;
  }
  return true;
}

// A failed removal does not stop the run or change its outcome; the report just names the first
// such path.
void StorageBenchmarkRunner::remove(const std::filesystem::path& owned, Run& run) {
  if (auto removed = removeOwned_(owned); !removed && !run.report.cleanupFailurePath)
    run.report.cleanupFailurePath = removed.error().path;
}

StorageBenchmarkReport StorageBenchmarkRunner::run(const Plan& plan, const ProgressHandler& onProgress) {
  Run run{.report = {}, .onProgress = onProgress};
  auto& report = run.report;
  report.targetPath = plan.destinationDirectory.string();
  report.volume = plan.volume;
  report.profile = plan.profile;
  report.context = context_;
  report.localBenchmarkPath = plan.localBenchmarkPath.string();
  report.destinationBenchmarkPath = plan.destinationDirectory.string();
  report.largeBytes = plan.largeBytes;
  report.photoBytes = plan.photoBytes;
  report.scope = plan.scope;

  switch (plan.scope) {
    case StorageBenchmarkScope::allStrategies:
      runStrategies(plan, run);
      break;
    case StorageBenchmarkScope::containerOnly:
      runContainer(plan, run);
      break;
    case StorageBenchmarkScope::photoAnalysis:
      runPhotoAnalysis(plan, run);
      break;
    case StorageBenchmarkScope::parallelFiles:
      runParallel(plan, false, run);
      break;
    case StorageBenchmarkScope::serialCreate:
      runParallel(plan, true, run);
      break;
  }
  run.emit({StorageBenchmarkProgress::Cleaning{}});
  // Cancelling is tested first, because a cancelled copy may also have left failure flags. Some
  // failed copies do not make the run failed: with five of six in error the outcome stays
  // completed, and the rows show which workloads failed.
  if (isCancelled())
    report.outcome = StorageBenchmarkOutcome::cancelled;
  else if ((run.anyCopied && !run.anySucceeded) || run.analysisFailed)
    report.outcome = StorageBenchmarkOutcome::failed;
  // `report` is a reference into `run`, so a plain return would copy it.
  return std::move(report);
}

// Goes through every strategy, both workloads and all repetitions, polling for a cancel before
// each copy. A plan without strategies yields no rows and a completed outcome.
void StorageBenchmarkRunner::runStrategies(const Plan& plan, Run& run) {
  auto& report = run.report;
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
        // Gate, counter and start time are new for each copy, so fraction and speed describe that
        // copy alone.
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
                  // The atomic addition returns the new total, so each worker gets the sum
                  // including its own delta. A separate read could already include another
                  // worker's bytes.
                  const auto total = copied += bytes;
                  const double now = clock_();
                  // Only whether the gate opened matters here; the figures shown come from the
                  // running total.
                  if (!gate.add(bytes, now)) return;
                  run.emit({StorageBenchmarkProgress::Transferring{index, count, strategy, workload,
                                                                   ratio(total, expected),
                                                                   speed(total, now - started)}});
                },
            .onWorkerEnter = [] {},
            .onWorkerLeave = [] {},
        };
        // The request's callbacks refer to this repetition's locals, so the copier must have
        // finished with them when it returns.
        const auto measured = copier_(request);
        run.anyCopied = true;
        // A copy that finished although the run was cancelled meanwhile is dropped: it gives no
        // sample and no bytes, and is not marked as failed.
        if (measured && !isCancelled()) {
          run.anySucceeded = true;
          result.samples.push_back(measured->seconds);
          result.bytes = measured->bytes;
          result.fileCount = measured->fileCount;
          report.transferredBytes += measured->bytes;
        } else if (!measured) {
          result.failed = true;
          noteFailure(measured.error());
        }
        // Runs after failed and cancelled copies too, so partial output does not take up space
        // during the next repetition.
        remove(folder, run);
      }
    }
    report.rows.push_back(std::move(row));
  }
}

// Measures sending the photos as one file: pack them locally, copy the container with a single
// strategy, unpack it on the destination and compare the result with the sources. Each step needs
// the previous one's output, so the first that fails or is cancelled ends the sequence.
void StorageBenchmarkRunner::runContainer(const Plan& plan, Run& run) {
  using Phase = StorageBenchmarkContainerPhase;
  StorageBenchmarkContainerResult result;
  result.fileCount = static_cast<std::int64_t>(plan.photoSources.size());
  result.originalBytes = plan.photoBytes;
  // Each way out goes through here, so the report gets the times measured so far even after a
  // failure. The cancelled text is not counted as a failure, and neither is nullopt.
  const auto finish = [&](std::optional<std::string> failure) {
    if (failure && *failure != StorageBenchmarkContainer::cancelledText) {
      result.failed = true;
      run.analysisFailed = true;
      noteFailure(std::move(*failure));
    }
    run.report.container = result;
  };
  // Makes the progress callback for one step. It receives running totals, so the gate is used only
  // as a timer and is fed 0 bytes. The gate sits behind a shared pointer because it contains a
  // mutex and cannot be copied along with the callback. The returned bool says whether the run is
  // cancelled.
  const auto stage = [&](Phase phase, std::int64_t expected) {
    auto gate = std::make_shared<ProgressGate>(progressInterval);
    return [this, &run, phase, expected, gate](std::int64_t done) {
      if (gate->add(0, clock_()))
        run.emit({StorageBenchmarkProgress::Container{phase, ratio(done, expected)}});
      return isCancelled();
    };
  };

  const auto local = plan.localBenchmarkPath / kContainerName;
  double started = clock_();
  run.emit({StorageBenchmarkProgress::Container{Phase::pack, 0}});
  const auto packed =
      StorageBenchmarkContainer::pack(plan.photoSources, local, stage(Phase::pack, plan.photoBytes));
  result.packSeconds = clock_() - started;
  if (!packed) {
    // A failed pack may have left a partial file or none; asking to remove a missing one could
    // record a needless cleanup failure.
    if (std::filesystem::exists(local)) remove(local, run);
    return finish(packed.error());
  }
  result.containerBytes = *packed;

  const auto folder = plan.destinationDirectory / "container";
  // Only the plan's first strategy carries the container; an empty list falls back to
  // `FileManager`.
  const auto strategy = plan.strategies.empty()
                            ? StorageBenchmarkStrategy{StorageBenchmarkStrategy::FileManager{}}
                            : plan.strategies.front();
  run.emit({StorageBenchmarkProgress::Container{Phase::transfer, 0}});
  // Turns the copier's deltas into the running total that the stage callback expects.
  std::atomic<std::int64_t> sent = 0;
  auto transferProgress = stage(Phase::transfer, *packed);
  const auto measured = copier_({
      .sources = {local},
      .destinationDirectory = folder,
      .strategy = strategy,
      .expectedBytes = *packed,
      .isCancelled = [this] { return isCancelled(); },
      .onDelta = [&](std::int64_t bytes) { transferProgress(sent += bytes); },
      .onWorkerEnter = [] {},
      .onWorkerLeave = [] {},
  });
  // Done before the result is looked at, so it covers success and failure alike. The later steps
  // read only the copy on the destination.
  remove(local, run);
  // A transfer that completed despite a cancel is removed as well, and its time and bytes are not
  // reported.
  if (!measured || isCancelled()) {
    remove(folder, run);
    return finish(measured ? std::nullopt : std::optional(measured.error()));
  }
  result.transferSeconds = measured->seconds;
  run.report.transferredBytes += measured->bytes;

  const auto unpackedFolder = plan.destinationDirectory / "container-unpacked";
  std::optional<std::string> failure;
  if (claimFolder(unpackedFolder, run)) {
    run.emit({StorageBenchmarkProgress::Container{Phase::unpack, 0}});
    started = clock_();
    const auto unpacked = StorageBenchmarkContainer::unpack(folder / kContainerName, unpackedFolder,
                                                            stage(Phase::unpack, plan.photoBytes));
    result.unpackSeconds = clock_() - started;
    if (unpacked) {
      // Restarting the clock keeps the comparison out of `unpackSeconds`.
      started = clock_();
      if (auto valid = StorageBenchmarkContainer::validate(plan.photoSources, *unpacked); !valid)
        failure = valid.error();
      result.validationSeconds = clock_() - started;
    } else {
      failure = unpacked.error();
    }
    remove(unpackedFolder, run);
  } else {
    // `claimFolder` has already noted the words and set the run's flag, so `failure` stays empty
    // and only the result is marked.
    result.failed = true;
  }
  remove(folder, run);
  finish(failure);
}

// Copies the photos file by file in two passes, first to the destination, then to a local folder.
// Each early return leaves `photoAnalysis` absent.
void StorageBenchmarkRunner::runPhotoAnalysis(const Plan& plan, Run& run) {
  StorageBenchmarkPhotoAnalysis analysis;
  for (const bool control : {false, true}) {
    if (isCancelled()) return;
    // The control copies the same files to a local folder: what the destination adds shows beside it.
    const auto folder =
        control ? plan.localBenchmarkPath / "photo-control" : plan.destinationDirectory / "photo-analysis";
    if (!claimFolder(folder, run)) return;
    PhotoProbeState state;
    ProgressGate gate(progressInterval);
    // The files go one after another on this thread, so a plain counter is enough where
    // `runParallel` needs an atomic.
    std::int64_t copied = 0;
    const double started = clock_();
    run.emit({StorageBenchmarkProgress::Analyzing{control, 0, 0}});
    const StorageBenchmarkFileProbe::Hooks hooks{
        .isCancelled = [this] { return isCancelled(); },
        .onDelta =
            [&](std::int64_t bytes) {
              copied += bytes;
              const double now = clock_();
              if (gate.add(bytes, now))
                run.emit({StorageBenchmarkProgress::Analyzing{control, ratio(copied, plan.photoBytes),
                                                              speed(copied, now - started)}});
            }};
    for (const auto& source : plan.photoSources) {
      auto sample =
          StorageBenchmarkFileProbe::copy(source, folder / source.filename(), plan.blockBytes, hooks);
      if (!sample) {
        // One failed file ends the pass, since statistics over part of the set would not compare
        // with the other pass.
        state.fail(sample.error());
        break;
      }
      state.add(std::move(*sample));
    }
    // Read before the removal, so cleaning up does not count as transfer time.
    const double wall = clock_() - started;
    remove(folder, run);
    if (auto error = state.error()) {
      if (*error != StorageBenchmarkFileProbe::cancelledText) {
        run.analysisFailed = true;
        noteFailure(*error);
      }
      return;
    }
    const auto samples = state.samples();
    // Only the destination pass counts as transferred. Its bytes stay counted even if the control
    // pass then fails.
    if (!control) run.report.transferredBytes += bytesOf(samples);
    (control ? analysis.control : analysis.photo) =
        StorageBenchmarkAnalysis::photoTransfer(samples, state.gaps(), wall, plan.blockBytes);
  }
  run.report.photoAnalysis = std::move(analysis);
}

// Copies the whole photo set once per concurrency level, each time into a new folder. The analysis
// is stored only after the last level, so a cancel or an error on the way drops the levels already
// measured.
void StorageBenchmarkRunner::runParallel(const Plan& plan, bool serialCreates, Run& run) {
  // Levels given in the plan take precedence over those of the profile.
  const auto levels =
      plan.concurrencyLevels.empty() ? concurrencyLevels(plan.profile) : plan.concurrencyLevels;
  const auto fileCount = static_cast<std::int64_t>(plan.photoSources.size());
  std::vector<StorageBenchmarkParallelLevel> measured;
  for (const auto concurrency : levels) {
    if (isCancelled() || concurrency < 1) return;
    const auto folder = plan.destinationDirectory /
                        ((serialCreates ? "serial-create-" : "parallel-") + std::to_string(concurrency));
    if (!claimFolder(folder, run)) return;
    StorageBenchmarkOverlap overlap;
    // Overlap counter, gate and state are new for each level, so one level's maxima and errors do
    // not reach the next. The gate goes to the copies in both modes; only its flag differs.
    StorageBenchmarkCreateGate createGate(serialCreates);
    PhotoProbeState state;
    ProgressGate gate(progressInterval);
    std::atomic<std::int64_t> next = 0;
    std::atomic<std::int64_t> copied = 0;
    const double started = clock_();
    const auto progress = [&](double fraction, double mbps) -> StorageBenchmarkProgress {
      if (serialCreates) return {StorageBenchmarkProgress::SerialCreate{concurrency, fraction, mbps}};
      return {StorageBenchmarkProgress::ParallelFiles{concurrency, fraction, mbps}};
    };
    run.emit(progress(0, 0));
    // `isCancelled` also turns true once any worker has failed, which stops the others at their
    // next block. They then end with the cancelled text, but `PhotoProbeState` keeps the first
    // error, so the real cause remains.
    const StorageBenchmarkFileProbe::Hooks hooks{
        .overlap = &overlap,
        .createGate = &createGate,
        .isCancelled = [&] { return isCancelled() || state.error(); },
        .onDelta =
            [&](std::int64_t bytes) {
              const auto total = copied += bytes;
              const double now = clock_();
              if (gate.add(bytes, now))
                run.emit(progress(ratio(total, plan.photoBytes), speed(total, now - started)));
            }};
    // Each worker takes the next file not yet taken, until none is left or one failed.
    workers_(std::min(concurrency, std::max<std::int64_t>(fileCount, 1)), [&](std::int64_t) {
      // The atomic `next++` hands out each index once. With three files, indices 0, 1 and 2 are
      // copied and every worker that draws 3 or more stops. At level 16 with five files only five
      // workers start; with none, one starts and finds nothing.
      for (auto index = next++; index < fileCount && !state.error(); index = next++) {
        const auto& source = plan.photoSources[static_cast<std::size_t>(index)];
        overlap.enter(StorageBenchmarkOverlap::Kind::pipeline);
        auto sample =
            StorageBenchmarkFileProbe::copy(source, folder / source.filename(), plan.blockBytes, hooks);
        // Leaves before the sample is checked, so a failed copy does not stay counted as active.
        overlap.leave(StorageBenchmarkOverlap::Kind::pipeline);
        if (!sample) return state.fail(sample.error());
        state.add(std::move(*sample));
      }
    });
    // The bodies use this level's locals by reference, so `workers_` must not return before all of
    // them have ended. The time then spans the first start to the last finish.
    const double wall = clock_() - started;
    remove(folder, run);
    if (auto error = state.error()) {
      // Besides the cancelled text, an error that coincides with a cancelled run is not noted as a
      // failure.
      if (*error != StorageBenchmarkFileProbe::cancelledText && !isCancelled()) {
        run.analysisFailed = true;
        noteFailure(*error);
      }
      return;
    }
    const auto samples = state.samples();
    run.report.transferredBytes += bytesOf(samples);
    measured.push_back(
        StorageBenchmarkAnalysis::level({concurrency, wall, plan.blockBytes, samples, overlap.maxPipelines(),
                                         overlap.maxCreates(), overlap.maxCloses()}));
  }
  // The file size passed on is an average in whole bytes: 10 bytes in 3 files give 3. Without
  // files it is 0, which avoids dividing by zero.
  auto analysis = StorageBenchmarkAnalysis::parallel(
      std::move(measured), fileCount, fileCount > 0 ? plan.photoBytes / fileCount : 0, plan.blockBytes);
  (serialCreates ? run.report.serialCreateAnalysis : run.report.parallelAnalysis) = std::move(analysis);
}

}  // namespace kelmora
