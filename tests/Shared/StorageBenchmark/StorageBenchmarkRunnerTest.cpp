// Guards the benchmark's run and its screen state against copies that run in the wrong folders or are
// left behind, failures and cancels reported as finished runs, a cancel that does not reach the copy
// in progress, and a report that a run ended after the screen went back to setting up.
#include <gtest/gtest.h>

#include "Shared/StorageBenchmark/StorageBenchmarkModel.hpp"
#include "Shared/StorageBenchmark/StorageBenchmarkRunner.hpp"

namespace kelmora {
namespace {

using Workload = StorageBenchmarkWorkload;

const StorageBenchmarkStrategy streamOne{StorageBenchmarkStrategy::Stream{262'144, 1}};
const StorageBenchmarkStrategy fileManager{StorageBenchmarkStrategy::FileManager{}};

// Two strategies, two workloads and two repetitions make eight copies. The byte counts are totals
// for a whole workload, so the two photos share 600 bytes. The large workload has one source and
// the photos two, which lets a test tell them apart by the source count.
StorageBenchmarkRunner::Plan plan() {
  StorageBenchmarkRunner::Plan p;
  p.destinationDirectory = "/Volumes/NAS/bench";
  p.localBenchmarkPath = "/tmp/bench-local";
  p.largeSources = {"/tmp/bench-local/large.bin"};
  p.largeBytes = 4'000;
  p.photoSources = {"/tmp/bench-local/p1.jpg", "/tmp/bench-local/p2.jpg"};
  p.photoBytes = 600;
  p.strategies = {streamOne, fileManager};
  p.repetitions = 2;
  return p;
}

// A copier that reports its bytes in two deltas and takes a second per copy, on a clock of its own.
struct ScriptedCopies {
  // Seconds, moved on by the copier alone, so durations and speeds come out the same on every run.
  double clock = 0;
  std::vector<std::filesystem::path> copiedInto;
  std::vector<std::filesystem::path> removed;
  std::function<bool(const StorageBenchmarkCopyRequest&)> fails = [](const auto&) { return false; };
  // Runs between the two deltas, while the copy counts as in progress, which is where a test can
  // cancel.
  std::function<void(const StorageBenchmarkCopyRequest&)> during = [](const auto&) {};
  std::optional<std::filesystem::path> unremovable;

  // The callbacks capture this object by pointer, so it must stay in place and outlive the runner
  // it hands out.
  std::shared_ptr<StorageBenchmarkRunner> runner() {
    return std::make_shared<StorageBenchmarkRunner>(
        [this](const StorageBenchmarkCopyRequest& request)
            -> std::expected<StorageBenchmarkCopyMeasurement, std::string> {
          // Recorded before the hook is called, so the hook already finds the current copy in the
          // count.
          copiedInto.push_back(request.destinationDirectory);
          clock += 0.5;
          request.onDelta(request.expectedBytes / 2);
          during(request);
          clock += 0.5;
          // Subtracting the half already sent, instead of halving again, keeps the sum exact for
          // an odd byte count.
          request.onDelta(request.expectedBytes - request.expectedBytes / 2);
          // Failure is decided after both deltas, so a failing copy has already reported all its
          // bytes.
          if (fails(request)) return std::unexpected("no space left on device");
          return StorageBenchmarkCopyMeasurement{request.expectedBytes,
                                                 static_cast<std::int64_t>(request.sources.size()), 1.0};
        },
        [this](const std::filesystem::path& owned) -> std::expected<void, StorageBenchmarkCleanupIssue> {
          // Recorded before the outcome is known, so this list holds attempts, including one that
          // fails.
          removed.push_back(owned);
          if (unremovable == owned) return std::unexpected(StorageBenchmarkCleanupIssue{owned.string()});
          return {};
        },
        StorageBenchmarkContext{"1.0", "Debian 12", Date::fromSecondsSince1970(1'700'000'000)},
        [this] { return clock; });
  }
};

TEST(StorageBenchmarkRunner, EveryStrategyCopiesBothWorkloadsIntoFoldersItRemoves) {
  ScriptedCopies copies;
  auto runner = copies.runner();
  std::vector<StorageBenchmarkProgress> progress;
  const auto report = runner->run(plan(), [&](const auto& p) { progress.push_back(p); });

  // A folder is named by strategy id, workload and a repetition counted from 1. The order shows
  // the nesting: strategies outermost, then workloads, then repetitions.
  const std::vector<std::filesystem::path> folders{
      "/Volumes/NAS/bench/stream-262144-1-large-1", "/Volumes/NAS/bench/stream-262144-1-large-2",
      "/Volumes/NAS/bench/stream-262144-1-photo-1", "/Volumes/NAS/bench/stream-262144-1-photo-2",
      "/Volumes/NAS/bench/fileManager-large-1",     "/Volumes/NAS/bench/fileManager-large-2",
      "/Volumes/NAS/bench/fileManager-photo-1",     "/Volumes/NAS/bench/fileManager-photo-2"};
  EXPECT_EQ(copies.copiedInto, folders);
  EXPECT_EQ(copies.removed, folders);
  EXPECT_EQ(report.outcome, StorageBenchmarkOutcome::completed);
  EXPECT_EQ(report.scope, StorageBenchmarkScope::allStrategies);
  // Two strategies times two repetitions times 4,600 bytes gives 18,400.
  EXPECT_EQ(report.transferredBytes, 2 * 2 * (4'000 + 600));
  EXPECT_FALSE(report.cleanupFailurePath);
  ASSERT_EQ(report.rows.size(), 2u);
  EXPECT_EQ(report.rows[0].id(), "stream-262144-1");
  EXPECT_EQ(report.rows[1].large, (StorageBenchmarkWorkloadResult{{1.0, 1.0}, 4'000, 1, false}));
  EXPECT_EQ(report.rows[1].photo, (StorageBenchmarkWorkloadResult{{1.0, 1.0}, 600, 2, false}));
  EXPECT_EQ(report.context.systemVersion, "Debian 12");

  // Deltas half a second apart each make a report, with the copy's own fraction and speed.
  ASSERT_EQ(progress.size(), 17u);
  const auto first = std::get<StorageBenchmarkProgress::Transferring>(progress[0].stage);
  // The first delta brings 2,000 of 4,000 bytes after 0.5 s: a fraction of 0.5 and 4,000 bytes a
  // second, which is 0.004 MB/s.
  EXPECT_EQ(first, (StorageBenchmarkProgress::Transferring{0, 2, streamOne, Workload::large, 0.5, 0.004}));
  const auto last = std::get<StorageBenchmarkProgress::Transferring>(progress[15].stage);
  EXPECT_EQ(last.index, 1);
  EXPECT_EQ(last.workload, Workload::photo);
  EXPECT_DOUBLE_EQ(last.fraction, 1.0);
  EXPECT_TRUE(std::holds_alternative<StorageBenchmarkProgress::Cleaning>(progress.back().stage));
}

TEST(StorageBenchmarkRunner, FailuresAndLeftoversAreReportedNotHidden) {
  {
    SCOPED_TRACE("one workload fails");
    ScriptedCopies copies;
    copies.fails = [](const auto& request) {
      // Two sources mean the photo workload, so both photo repetitions of this strategy fail while
      // its large copies succeed.
      return request.strategy == fileManager && request.sources.size() == 2;
    };
    // This folder belongs to the other strategy, whose copies succeed, so a leftover is reported
    // even where no copy failed.
    copies.unremovable = "/Volumes/NAS/bench/stream-262144-1-photo-1";
    auto runner = copies.runner();
    const auto report = runner->run(plan(), {});
    // Three of the four workloads still have samples, so the run counts as completed and the
    // failure shows in its own row.
    EXPECT_EQ(report.outcome, StorageBenchmarkOutcome::completed);
    EXPECT_TRUE(report.rows[1].photo.failed);
    EXPECT_TRUE(report.rows[1].photo.samples.empty());
    EXPECT_FALSE(report.rows[1].large.failed);
    EXPECT_EQ(report.cleanupFailurePath, "/Volumes/NAS/bench/stream-262144-1-photo-1");
    EXPECT_EQ(copies.removed.size(), 8u) << "a failed removal stops no other";
  }
  {
    SCOPED_TRACE("every copy fails");
    ScriptedCopies copies;
    copies.fails = [](const auto&) { return true; };
    auto runner = copies.runner();
    EXPECT_EQ(runner->run(plan(), {}).outcome, StorageBenchmarkOutcome::failed);
  }
}

TEST(StorageBenchmarkRunner, CancelReachesTheCopyInProgressAndStartsNoOther) {
  ScriptedCopies copies;
  // Declared ahead of the hook, which captures it by reference, and filled in before the run
  // starts. The hook needs the runner, and the runner is built from the object that holds the
  // hook.
  std::shared_ptr<StorageBenchmarkRunner> runner;
  std::vector<bool> sawCancel;
  copies.during = [&](const StorageBenchmarkCopyRequest& request) {
    // The third copy is the first photo copy of the first strategy, after both large ones. The
    // scripted copier still returns success after the cancel, so it is the runner that has to
    // discard the measurement.
    if (copies.copiedInto.size() == 3) runner->cancel();
    sawCancel.push_back(request.isCancelled());
  };
  runner = copies.runner();
  const auto report = runner->run(plan(), {});
  EXPECT_EQ(sawCancel, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(copies.copiedInto.size(), 3u);
  EXPECT_EQ(copies.removed.size(), 3u) << "the cancelled copy's folder is removed too";
  EXPECT_EQ(report.outcome, StorageBenchmarkOutcome::cancelled);
  // The second strategy was never reached, so it gets no row instead of an empty one.
  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].large.samples.size(), 2u);
  EXPECT_TRUE(report.rows[0].photo.samples.empty()) << "a cancelled copy is no sample";
  // Cancelled and failed are kept apart: this workload has no samples, yet it is not marked as
  // failed.
  EXPECT_FALSE(report.rows[0].photo.failed);
}

TEST(StorageBenchmarkModel, PhasesFollowTheRunAndDropALateReport) {
  StorageBenchmarkModel model;
  int changes = 0;
  model.onChange = [&] { ++changes; };
  ScriptedCopies copies;
  // The model is handed its times by the caller, so the refresh interval can be tested without
  // waiting.
  const auto at = [](double s) { return Date::fromSecondsSince1970(s); };

  EXPECT_FALSE(model.begin(copies.runner(), at(0))) << "no destination yet";
  model.chooseDestination("/media/photo/NAS", {KelmoraLibraryVolumeKind::network, "NAS", "smb"}, false);
  EXPECT_EQ(model.destinationPath(), "/media/photo/NAS");
  model.setSpace(StorageBenchmarkSpaceCheck{});  // blocked by default
  EXPECT_FALSE(model.canStart());
  model.setSpace(StorageBenchmarkSpaceCheck{StorageBenchmarkSpaceCheck::Decision::allowed});
  // The setup calls above may have notified, so the count restarts here to measure the next call
  // alone.
  changes = 0;
  model.setProfile(StorageBenchmarkProfile::standard);
  EXPECT_EQ(changes, 0) << "an unchanged value notifies nobody";

  auto runner = copies.runner();
  ASSERT_TRUE(model.begin(runner, at(10)));
  EXPECT_EQ(model.phase(), StorageBenchmarkModel::Phase::running);
  model.setProfile(StorageBenchmarkProfile::quick);
  EXPECT_EQ(model.profile(), StorageBenchmarkProfile::standard) << "choices are fixed while running";

  const StorageBenchmarkProgress early{
      StorageBenchmarkProgress::Transferring{0, 2, streamOne, Workload::large, 0.1, 50}};
  // Differs from the earlier report in its fraction alone, so the model must treat both as one
  // stage.
  const StorageBenchmarkProgress soon{
      StorageBenchmarkProgress::Transferring{0, 2, streamOne, Workload::large, 0.2, 50}};
  model.showProgress(early, at(10.1));
  EXPECT_EQ(model.progress(), early) << "a new stage shows at once";
  model.showProgress(soon, at(10.2));
  EXPECT_EQ(model.progress(), early) << "the same stage within the refresh interval waits";
  // Now 0.25 s have passed since the report on show, against 0.1 s for the one held back, so the
  // refresh interval lies between the two.
  model.showProgress(soon, at(10.35));
  EXPECT_EQ(model.progress(), soon);
  model.showProgress(StorageBenchmarkProgress{StorageBenchmarkProgress::Cleaning{}}, at(10.36));
  EXPECT_TRUE(std::holds_alternative<StorageBenchmarkProgress::Cleaning>(model.progress().stage))
      << "a new stage shows at once";

  // Cancelling only passes the request on to the runner. The model stays in this phase until the
  // report arrives through finish, since the copy in progress has yet to end.
  model.cancel();
  EXPECT_EQ(model.phase(), StorageBenchmarkModel::Phase::cancelling);
  EXPECT_TRUE(runner->isCancelled());
  model.finish(StorageBenchmarkReport{.outcome = StorageBenchmarkOutcome::cancelled});
  EXPECT_EQ(model.phase(), StorageBenchmarkModel::Phase::results);
  // The model lets go of the runner once the report is in, while the test's own pointer keeps it
  // alive.
  EXPECT_FALSE(model.runner());
  model.noteReportCopied();
  EXPECT_TRUE(model.copiedNotice());

  model.reset();
  EXPECT_EQ(model.phase(), StorageBenchmarkModel::Phase::setup);
  EXPECT_FALSE(model.report());
  EXPECT_FALSE(model.copiedNotice());
  // Starting again without choosing a folder works because reset keeps the destination and the
  // space decision, and clears just the report and the notice.
  ASSERT_TRUE(model.begin(copies.runner(), at(20)));
  model.reset();
  // Stands for a run that ends after the user has left it. Accepting its report would throw the
  // screen from setup into results.
  model.finish(StorageBenchmarkReport{});
  EXPECT_EQ(model.phase(), StorageBenchmarkModel::Phase::setup) << "a report after the reset is dropped";
  EXPECT_FALSE(model.report());
}

}  // namespace
}  // namespace kelmora
