/*
 * Drives the benchmark screen through setup, running, cancelling and results, with `phase_`
 * deciding which calls take effect. Published fields change through `publish`, which reports them
 * one at a time, so the order of the calls decides what an `onChange` handler can see halfway.
 * Unpublished state is therefore set first and the phase last. A run passes through `begin`,
 * `showProgress` and `finish`; `reset` leads back from whichever phase is current.
 */
#include "Shared/StorageBenchmark/StorageBenchmarkModel.hpp"

namespace kelmora {

// `T` is deduced from both arguments, so their types must match exactly; that is why callers wrap
// a plain value in its optional.
template <class T>
void StorageBenchmarkModel::publish(T& field, T value) {
  if (field == value) return;
  field = std::move(value);
  if (onChange) onChange();
}

void StorageBenchmarkModel::chooseDestination(std::filesystem::path url, StorageBenchmarkVolumeInfo volume,
                                              bool securityScoped) {
  if (phase_ != Phase::setup) return;
  destinationURL_ = url;
  securityScoped_ = securityScoped;
  publish(space_, std::optional<StorageBenchmarkSpaceCheck>());
  publish(volume_, std::move(volume));
  publish(destinationPath_, url.string());
}

void StorageBenchmarkModel::setProfile(StorageBenchmarkProfile profile) {
  if (phase_ == Phase::setup) publish(profile_, profile);
}

void StorageBenchmarkModel::setScope(StorageBenchmarkScope scope) {
  if (phase_ == Phase::setup) publish(scope_, scope);
}

void StorageBenchmarkModel::setSpace(std::optional<StorageBenchmarkSpaceCheck> space) {
  if (phase_ == Phase::setup) publish(space_, std::move(space));
}

bool StorageBenchmarkModel::canStart() const {
  return phase_ == Phase::setup && destinationURL_ &&
         !(space_ && space_->decision == StorageBenchmarkSpaceCheck::Decision::blocked);
}

bool StorageBenchmarkModel::begin(std::shared_ptr<StorageBenchmarkRunner> runner, Date now) {
  if (!canStart() || !runner) return false;
  runner_ = std::move(runner);
  lastUIUpdate_ = now;
  publish(copiedNotice_, false);
  publish(report_, std::optional<StorageBenchmarkReport>());
  publish(progress_, StorageBenchmarkProgress{StorageBenchmarkProgress::Generating{}});
  publish(phase_, Phase::running);
  return true;
}

void StorageBenchmarkModel::cancel() {
  if (phase_ != Phase::running) return;
  if (runner_) runner_->cancel();
  publish(phase_, Phase::cancelling);
}

// An update shown at 10.0 s drops one of the same stage kind at 10.1 s and lets one at 10.25 s
// through. A dropped value is not kept for later.
void StorageBenchmarkModel::showProgress(const StorageBenchmarkProgress& progress, Date now) {
  if (phase_ != Phase::running && phase_ != Phase::cancelling) return;
  const bool sameStage = progress.stage.index() == progress_.stage.index();
  if (sameStage && lastUIUpdate_ && now.secondsSince(*lastUIUpdate_) < progressRefreshSeconds) return;
  lastUIUpdate_ = now;
  publish(progress_, progress);
}

void StorageBenchmarkModel::finish(StorageBenchmarkReport report) {
  if (phase_ != Phase::running && phase_ != Phase::cancelling) return;
  runner_.reset();
  publish(report_, std::optional<StorageBenchmarkReport>(std::move(report)));
  publish(phase_, Phase::results);
}

void StorageBenchmarkModel::noteReportCopied() {
  if (report_) publish(copiedNotice_, true);
}

void StorageBenchmarkModel::dismissCopiedNotice() {
  publish(copiedNotice_, false);
}

// The space check stays too, so one that blocks still stops the next `begin`. With the phase back
// at setup, a late `finish` returns early.
void StorageBenchmarkModel::reset() {
  if (phase_ == Phase::running || phase_ == Phase::cancelling) {
    if (runner_) runner_->cancel();
    runner_.reset();
  }
  publish(copiedNotice_, false);
  publish(report_, std::optional<StorageBenchmarkReport>());
  publish(progress_, StorageBenchmarkProgress{});
  publish(phase_, Phase::setup);
}

}  // namespace kelmora
