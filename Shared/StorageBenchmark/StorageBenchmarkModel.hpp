#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Shared/Foundation/Date.hpp"
#include "Shared/StorageBenchmark/StorageBenchmarkRecords.hpp"
#include "Shared/StorageBenchmark/StorageBenchmarkRunner.hpp"

namespace kelmora {

// The state behind the benchmark's screen: the destination and choices while setting up, the progress
// while a run goes, the report afterwards. The published fields (destination path, volume, profile,
// scope, phase, progress, report, space check, copied notice) call `onChange` after each change of
// value; the others (destination URL, security scope, runner, last progress shown) do not.
//
// Threads: one thread (the screen's) owns it. The run itself goes on a worker of the caller's, whose
// progress and report the caller hands back to that thread (`showProgress`, `finish`); a result that
// arrives after the screen went back to setting up is dropped.
class StorageBenchmarkModel {
 public:
  enum class Phase { setup, running, cancelling, results };
  // Progress is shown at most this often; the stages between are dropped (a change of stage kind is
  // always shown).
  static constexpr double progressRefreshSeconds = 0.25;

  std::function<void()> onChange;

  const std::string& destinationPath() const { return destinationPath_; }
  const StorageBenchmarkVolumeInfo& volume() const { return volume_; }
  StorageBenchmarkProfile profile() const { return profile_; }
  StorageBenchmarkScope scope() const { return scope_; }
  Phase phase() const { return phase_; }
  const StorageBenchmarkProgress& progress() const { return progress_; }
  const std::optional<StorageBenchmarkReport>& report() const { return report_; }
  const std::optional<StorageBenchmarkSpaceCheck>& space() const { return space_; }
  bool copiedNotice() const { return copiedNotice_; }

  const std::optional<std::filesystem::path>& destinationURL() const { return destinationURL_; }
  bool securityScoped() const { return securityScoped_; }
  const std::shared_ptr<StorageBenchmarkRunner>& runner() const { return runner_; }
  const std::optional<Date>& lastUIUpdate() const { return lastUIUpdate_; }

  // Only while setting up: a chosen destination forgets the space check made for the previous one.
  void chooseDestination(std::filesystem::path url, StorageBenchmarkVolumeInfo volume, bool securityScoped);
  void setProfile(StorageBenchmarkProfile profile);
  void setScope(StorageBenchmarkScope scope);
  void setSpace(std::optional<StorageBenchmarkSpaceCheck> space);

  // Whether a run may start: a destination is chosen and the space check, when made, does not block.
  bool canStart() const;
  // Setting up -> running with `runner`, whose run the caller starts on its worker. False otherwise.
  bool begin(std::shared_ptr<StorageBenchmarkRunner> runner, Date now);
  // Running -> cancelling; the runner stops before its next copy.
  void cancel();
  // The run's progress, as of `now`.
  void showProgress(const StorageBenchmarkProgress& progress, Date now);
  // The run ended: its report is shown and the runner let go. Ignored unless running or cancelling.
  void finish(StorageBenchmarkReport report);
  // The screen copied the report: the notice shows until `dismissCopiedNotice`.
  void noteReportCopied();
  void dismissCopiedNotice();
  // Back to setting up, keeping the destination and the choices.
  void reset();

 private:
  template <class T>
  void publish(T& field, T value);

  std::string destinationPath_;
  StorageBenchmarkVolumeInfo volume_;
  StorageBenchmarkProfile profile_ = StorageBenchmarkProfile::standard;
  StorageBenchmarkScope scope_ = StorageBenchmarkScope::allStrategies;
  Phase phase_ = Phase::setup;
  StorageBenchmarkProgress progress_;
  std::optional<StorageBenchmarkReport> report_;
  std::optional<StorageBenchmarkSpaceCheck> space_;
  bool copiedNotice_ = false;

  std::optional<std::filesystem::path> destinationURL_;
  bool securityScoped_ = false;
  std::shared_ptr<StorageBenchmarkRunner> runner_;
  std::optional<Date> lastUIUpdate_;
};

}  // namespace kelmora
