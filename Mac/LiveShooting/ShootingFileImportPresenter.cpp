/*
 * Turns the callbacks of a running import into one published snapshot and into batches of photos
 * for the filmstrip. Progress enters through ingest, where the throttle may drop it, then hops to
 * the main queue and reaches apply; the completion goes to finish, which builds the closing
 * snapshot. Both compare the epoch captured by start with the current one, so a late report of an
 * earlier run changes nothing. Photos travel separately, through a locked list that showArrivals
 * empties without an epoch check.
 */
#include "Mac/LiveShooting/ShootingFileImportPresenter.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "Mac/LiveShooting/ProgressReportThrottle.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

struct ShootingFileImportPresenter::Throttle
    : ProgressReportThrottle<ShootingImportPhase, Clock::time_point> {};

// Each photo carries its shooting's ID because one batch can hold photos of runs into different
// shootings.
struct ShootingFileImportPresenter::Arrivals {
  std::mutex lock;
  std::vector<std::pair<UUID, LiveShootingPhoto>> photos;  // under `lock`
  bool hopQueued = false;                                  // under `lock`
};

std::shared_ptr<ShootingFileImportPresenter> ShootingFileImportPresenter::create(
    std::shared_ptr<Services> services, std::function<Clock::time_point()> now) {
  // The constructor is private, which std::make_shared cannot reach; shared ownership is still
  // required, since the callbacks rely on weak_from_this.
  return std::shared_ptr<ShootingFileImportPresenter>(
      new ShootingFileImportPresenter(std::move(services), std::move(now)));
}

ShootingFileImportPresenter::ShootingFileImportPresenter(std::shared_ptr<Services> services,
                                                         std::function<Clock::time_point()> now)
    : services_(std::move(services)),
      now_(std::move(now)),
      throttle_(std::make_shared<Throttle>()),
      arrivals_(std::make_shared<Arrivals>()) {
  if (!now_) now_ = [] { return Clock::now(); };
}

void ShootingFileImportPresenter::start(const UUID& sessionID, std::vector<std::filesystem::path> urls,
                                        std::optional<UUID> groupID, std::function<void()> onDismiss) {
  const std::uint64_t epoch = ++epoch_;
  sessionID_ = sessionID;
  groupID_ = groupID;
  // Copied before `urls` is moved into the run below, so that retryFailed can pass the same
  // selection again.
  sourceURLs_ = urls;
  onDismiss_ = std::move(onDismiss);
  stopRequested_ = false;
  throttle_->reset(epoch);
  snapshot = ShootingImportSnapshot{};
  if (!services_) return;
  std::weak_ptr<ShootingFileImportPresenter> weak = weak_from_this();
  cancellation_ = services_->startImport(
      sessionID, std::move(urls), groupID,
      [weak, epoch](const ShootingImportProgress& report) {
        if (auto self = weak.lock()) self->ingest(epoch, report);
      },
      // A photo of an earlier run is in its shooting all the same: only the card ignores that run.
      [weak, arrivals = arrivals_, sessionID](const LiveShootingPhoto& photo) {
        {
          std::lock_guard guard(arrivals->lock);
          arrivals->photos.emplace_back(sessionID, photo);
          // Only the photo that finds the flag false queues a hop. If three photos arrive before
          // the main queue runs, the first queues it, the other two return here, and showArrivals
          // takes all three.
          if (std::exchange(arrivals->hopQueued, true)) return;
        }
        DispatchQueue::main().async([weak] {
          if (auto self = weak.lock()) self->showArrivals();
        });
      },
      [weak, epoch](const ShootingFileImportReport& report) {
        if (auto self = weak.lock()) self->finish(epoch, report);
      });
}

void ShootingFileImportPresenter::ingest(std::uint64_t epoch, const ShootingImportProgress& report) {
  if (!throttle_->admit(epoch, report.phase, report.completedFiles, report.currentName,
                        ShootingImportPhase::copying, now_()))
    return;
  std::weak_ptr<ShootingFileImportPresenter> weak = weak_from_this();
  DispatchQueue::main().async([weak, epoch, report] {
    if (auto self = weak.lock()) self->apply(epoch, report);
  });
}

void ShootingFileImportPresenter::apply(std::uint64_t epoch, const ShootingImportProgress& report) {
  // A dismissed card has no snapshot and a finished one keeps its result, so a progress hop that
  // was still queued can neither reopen nor overwrite it.
  if (epoch != epoch_ || !snapshot.value() || snapshot.value()->phase == ShootingImportPhase::finished)
    return;
  ShootingImportSnapshot next = *snapshot.value();
  // A copying report can arrive after cancel; without this case it would turn the card from
  // cancelling back to copying.
  next.phase = report.phase == ShootingImportPhase::copying && stopRequested_
                   ? ShootingImportPhase::cancelling
                   : report.phase;
  next.currentName = report.currentName;
  next.completedFiles = report.completedFiles;
  next.transferredBytes = report.transferredBytes;
  next.totalBytes = report.totalBytes;
  // The total never shrinks within a run: after 12, a report of 10 leaves it at 12.
  next.totalFiles = std::max(next.totalFiles, report.totalFiles);
  snapshot = std::move(next);
}

void ShootingFileImportPresenter::showArrivals() {
  std::vector<std::pair<UUID, LiveShootingPhoto>> photos;
  {
    std::lock_guard guard(arrivals_->lock);
    photos.swap(arrivals_->photos);
    // Cleared under the same lock as the swap, so a photo added afterwards queues a new hop
    // instead of being stranded. The service calls below run outside the lock and do not hold up
    // the import queue.
    arrivals_->hopQueued = false;
  }
  if (!services_) return;
  std::vector<LiveOriginalArrival> shown;
  shown.reserve(photos.size());
  for (const auto& [sessionID, photo] : photos) {
    const auto url = services_->originalURL(sessionID, photo.committedName);
    if (!url) continue;
    // No wish of the import's own: the workspace selects an imported photo only when nothing is
    // selected, so a first import is shown and a photo the user is looking at stays on screen.
    shown.push_back({photo.photoID, *url, photo.filename, photo.groupID, std::nullopt, "",
                     photo.mediaType.value_or(ShootingMediaType::photo), photo.durationSeconds});
  }
  if (!shown.empty()) services_->presentLiveOriginals(std::move(shown));
}

void ShootingFileImportPresenter::finish(std::uint64_t epoch, const ShootingFileImportReport& report) {
  if (epoch != epoch_) return;
  std::set<std::string> failedNames;
  ShootingImportSnapshot next;
  for (const auto& failure : report.failures) {
    failedNames.insert(failure.name);
    next.failures.push_back({failure.name, failure.reason});
  }
  // Failures count once per distinct name: 5 imported, 2 skipped and 3 failures under 2 names give
  // 9. An earlier total of 8 then rises to 9, while one of 20 stays.
  const auto completed =
      static_cast<std::int64_t>(report.imported.size() + report.skippedNames.size() + failedNames.size());
  next.phase = ShootingImportPhase::finished;
  next.completedFiles = completed;
  next.totalFiles = std::max(snapshot.value() ? snapshot.value()->totalFiles : 0, completed);
  next.transferredBytes = report.transferredBytes;
  next.totalBytes = report.transferredBytes;
  next.importedCount = static_cast<std::int64_t>(report.imported.size());
  next.skippedCount = static_cast<std::int64_t>(report.skippedNames.size());
  next.cancelled = report.cancelled;
  snapshot = std::move(next);
}

void ShootingFileImportPresenter::cancel() {
  // Remembered beyond this call because apply consults it for later reports; start clears it.
  stopRequested_ = true;
  if (cancellation_) cancellation_->cancel();
  if (snapshot.value() && snapshot.value()->phase != ShootingImportPhase::finished) {
    ShootingImportSnapshot next = *snapshot.value();
    next.phase = ShootingImportPhase::cancelling;
    snapshot = std::move(next);
  }
}

void ShootingFileImportPresenter::retryFailed() {
  if (!sessionID_ || !snapshot.value() || snapshot.value()->failures.empty()) return;
  start(*sessionID_, sourceURLs_, groupID_, onDismiss_);
}

void ShootingFileImportPresenter::toggleFailures() {
  if (!snapshot.value()) return;
  ShootingImportSnapshot next = *snapshot.value();
  next.showFailures = !next.showFailures;
  snapshot = std::move(next);
}

void ShootingFileImportPresenter::dismiss() {
  snapshot = std::nullopt;
  // Emptied before the call, so a second dismiss finds nothing to run and a callback that calls
  // start keeps the new one it stores.
  auto onDismiss = std::exchange(onDismiss_, {});
  if (onDismiss) onDismiss();
}

}  // namespace kelmora
