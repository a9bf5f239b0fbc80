/*
 * Runs one photo transfer at a time and publishes its state through `snapshot`. Progress passes
 * from ingest, which thins it out, over the main queue to apply; the closing report goes to
 * finish, which may also offer a switch to the destination shooting. The callbacks carry the epoch
 * of their start, and reset raises it, so reports that arrive after a reset are dropped. Once
 * finished, removeFromSource and switchToOfferedShooting act on what the report left behind.
 */
#include "Mac/LiveShooting/ShootingTransferPresenter.hpp"

#include <algorithm>
#include <mutex>

#include "Mac/Foundation/L.hpp"
#include "Mac/LiveShooting/ProgressReportThrottle.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

namespace {

// Cancelling still counts as running: a stopped transfer blocks a new start until its final report
// arrives or reset clears it.
bool running(const std::optional<ShootingTransferSnapshot>& snapshot) {
  return snapshot && snapshot->phase != LibraryShootTransferPhase::finished;
}

}  // namespace

struct ShootingTransferPresenter::Throttle
    : ProgressReportThrottle<LibraryShootTransferPhase, Clock::time_point> {};

std::shared_ptr<ShootingTransferPresenter> ShootingTransferPresenter::create(
    std::shared_ptr<Services> services, std::function<Clock::time_point()> now) {
  // The object must belong to a shared_ptr from the beginning, because start and ingest call
  // weak_from_this().
  return std::shared_ptr<ShootingTransferPresenter>(
      new ShootingTransferPresenter(std::move(services), std::move(now)));
}

ShootingTransferPresenter::ShootingTransferPresenter(std::shared_ptr<Services> services,
                                                     std::function<Clock::time_point()> now)
    : services_(std::move(services)), now_(std::move(now)), throttle_(std::make_shared<Throttle>()) {
  // An empty std::function throws when called, so a missing clock is replaced by the real one
  // here.
  if (!now_) now_ = [] { return Clock::now(); };
}

void ShootingTransferPresenter::start(const UUID& from, const UUID& to, const std::set<std::string>& photoIDs,
                                      bool offerLiveSwitch) {
  // A second start during a transfer is ignored; a finished snapshot may be replaced without a
  // reset.
  if (running(snapshot.value())) return;
  const std::uint64_t epoch = epoch_;
  sourceSessionID_ = from;
  destinationSessionID_ = to;
  offerLiveSwitch_ = offerLiveSwitch;
  liveSwitchSessionID = std::nullopt;
  liveSwitchError = std::nullopt;
  stopRequested_ = false;
  throttle_->reset(epoch);
  ShootingTransferSnapshot opening;
  opening.destinationName = services_ ? services_->shootingName(to).value_or(std::string()) : std::string();
  opening.total = static_cast<std::int64_t>(photoIDs.size());
  // Published before the transfer begins, because apply drops progress that finds no running
  // snapshot.
  snapshot = opening;
  if (!services_) return;
  // Weak, so a long transfer does not keep the presenter alive; callbacks that come after its end
  // do nothing.
  std::weak_ptr<ShootingTransferPresenter> weak = weak_from_this();
  cancellation_ = services_->startTransfer(
      from, to, std::vector<std::string>(photoIDs.begin(), photoIDs.end()),
      [weak, epoch](const LibraryShootTransferProgress& report) {
        if (auto self = weak.lock()) self->ingest(epoch, report);
      },
      [weak, epoch](const LibraryShootTransferReport& report) {
        if (auto self = weak.lock()) self->finish(epoch, report);
      });
}

void ShootingTransferPresenter::ingest(std::uint64_t epoch, const LibraryShootTransferProgress& report) {
  // Only the throttle is consulted here; epoch_ and the snapshot are left to apply on the main
  // queue.
  if (!throttle_->admit(epoch, report.phase, report.completed, report.currentName,
                        LibraryShootTransferPhase::copying, now_()))
    return;
  std::weak_ptr<ShootingTransferPresenter> weak = weak_from_this();
  DispatchQueue::main().async([weak, epoch, report] {
    if (auto self = weak.lock()) self->apply(epoch, report);
  });
}

void ShootingTransferPresenter::apply(std::uint64_t epoch, const LibraryShootTransferProgress& report) {
  // Checked on arrival, since a reset or the final report may have come while this waited in the
  // queue; late progress must not reopen a finished transfer.
  if (epoch != epoch_ || !running(snapshot.value())) return;
  ShootingTransferSnapshot next = *snapshot.value();
  // After cancel, a copying report for 4 of 10 photos updates the count to 4 but shows as
  // cancelling, so the display does not fall back to copying. Other phases pass unchanged.
  next.phase = report.phase == LibraryShootTransferPhase::copying && stopRequested_
                   ? LibraryShootTransferPhase::cancelling
                   : report.phase;
  next.currentName = report.currentName;
  next.completed = report.completed;
  next.transferredBytes = report.transferredBytes;
  next.totalBytes = report.totalBytes;
  // The total never shrinks: opened with 12 photos, a report that says 10 leaves 12.
  next.total = std::max(next.total, report.total);
  snapshot = std::move(next);
}

void ShootingTransferPresenter::finish(std::uint64_t epoch, const LibraryShootTransferReport& report) {
  if (epoch != epoch_) return;
  // Built afresh so that nothing of the last progress, such as the current name, remains; only the
  // destination name and the larger total carry over.
  ShootingTransferSnapshot next;
  next.phase = LibraryShootTransferPhase::finished;
  next.destinationName = snapshot.value() ? snapshot.value()->destinationName : std::string();
  next.completed = static_cast<std::int64_t>(report.transferred.size());
  next.total = std::max(snapshot.value() ? snapshot.value()->total : 0, report.requested);
  next.transferredBytes = report.transferredBytes;
  // Set equal to the bytes moved, so a finished transfer reads as complete even when photos were
  // skipped or failed.
  next.totalBytes = report.transferredBytes;
  next.transferred = report.transferred;
  next.skippedCount = static_cast<std::int64_t>(report.skipped.size());
  next.failures = report.failures;
  next.cancelled = report.cancelled;
  snapshot = std::move(next);
  // One transferred photo is enough for the offer, failures or not; a cancelled transfer makes
  // none.
  if (offerLiveSwitch_ && !report.cancelled && !report.transferred.empty() && destinationSessionID_) {
    liveSwitchSessionID = destinationSessionID_;
  }
}

void ShootingTransferPresenter::cancel() {
  // Set before cancelling, so progress applied from now on already shows as cancelling.
  stopRequested_ = true;
  if (cancellation_) cancellation_->cancel();
  if (snapshot.value()) {
    ShootingTransferSnapshot next = *snapshot.value();
    next.phase = LibraryShootTransferPhase::cancelling;
    snapshot = std::move(next);
  }
}

void ShootingTransferPresenter::removeFromSource() {
  std::set<std::string> sources;
  if (snapshot.value()) {
    // Only photos the report lists as transferred go to the trash; skipped and failed ones have no
    // copy from this transfer and stay.
    for (const auto& item : snapshot.value()->transferred) sources.insert(item.sourcePhotoID);
  }
  if (!sources.empty() && services_) services_->trashPhotos(sources);
  snapshot = std::nullopt;
}

void ShootingTransferPresenter::switchToOfferedShooting() {
  const std::optional<UUID> target = liveSwitchSessionID.value();
  if (!target) return;
  if (services_ && services_->adoptLiveShooting(*target)) {
    liveSwitchSessionID = std::nullopt;
    liveSwitchError = std::nullopt;
    return;
  }
  // The offer is left standing, so the switch can be tried again.
  liveSwitchError = L::text("shooting.transfer.switchFailed");
}

void ShootingTransferPresenter::reset() {
  // Raised first, so reports of the previous transfer no longer match. cancel() is not called
  // here: the transfer's handle is merely let go.
  const std::uint64_t epoch = ++epoch_;
  sourceSessionID_.reset();
  snapshot = std::nullopt;
  liveSwitchSessionID = std::nullopt;
  liveSwitchError = std::nullopt;
  offerLiveSwitch_ = false;
  destinationSessionID_.reset();
  cancellation_.reset();
  stopRequested_ = false;
  // The throttle needs the new epoch too, because ingest hands its epoch there and does not
  // compare it with epoch_.
  throttle_->reset(epoch);
}

}  // namespace kelmora
