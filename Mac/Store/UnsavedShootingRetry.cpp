// Writing unsaved shootings again, and telling the interface which ones are not on disk.
#include "Mac/Store/UnsavedShootingRetry.hpp"

#include <algorithm>

#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

namespace UnsavedRetry {

std::chrono::milliseconds delayBefore(int attempt, std::chrono::milliseconds first,
                                      std::chrono::milliseconds longest) {
  std::chrono::milliseconds delay = std::min(first, longest);
  for (int i = 0; i < attempt && delay < longest; ++i) delay = std::min(delay * 2, longest);
  return delay;
}

}  // namespace UnsavedRetry

UnsavedShootingRetry::UnsavedShootingRetry(ShootingRecordsView records, ShootingRecordWriter& writer,
                                           std::map<UUID, PersistFailure>& unsaved, bool& retrying,
                                           const bool& closing, std::chrono::milliseconds firstDelay,
                                           std::chrono::milliseconds longestDelay)
    : records_(records),
      writer_(writer),
      unsaved_(unsaved),
      retrying_(retrying),
      closing_(closing),
      firstDelay_(firstDelay),
      longestDelay_(longestDelay),
      retryQueue_(
          std::make_unique<DispatchQueue>(DispatchQueue::serial("app.kelmora.mac.shooting-save-retry"))) {}

UnsavedShootingRetry::~UnsavedShootingRetry() = default;

std::set<UUID> UnsavedShootingRetry::unsavedSessions() const {
  MutexLock lock(records_.mutex());
  std::set<UUID> ids;
  for (const auto& [id, failure] : unsaved_) ids.insert(id);
  return ids;
}

std::set<UUID> UnsavedShootingRetry::retryUnsaved() {
  MutexLock lock(records_.mutex());
  return retryUnsavedUnlocked();
}

std::set<UUID> UnsavedShootingRetry::retryUnsavedUnlocked() {
  retrying_ = true;
  // Handed over together, so they share the writer's pass; the lock is released while they are written.
  std::vector<std::pair<std::uint64_t, UUID>> tickets;
  for (const auto& [id, failure] : std::map<UUID, PersistFailure>(unsaved_)) {
    if (records_.sessionUnlocked(id) == nullptr) {
      unsaved_.erase(id);
    } else if (!records_.removingUnlocked(id)) {
      tickets.emplace_back(writer_.requestWriteUnlocked(id), id);
    }
  }
  // Each outcome is in `unsaved_` once its write ended, which is what the retry returns and posts.
  for (const auto& [ticket, id] : tickets) (void)writer_.awaitWriteUnlocked(ticket, id);
  retrying_ = false;
  noteUnlocked();
  std::set<UUID> ids;
  for (const auto& [id, failure] : unsaved_) ids.insert(id);
  return ids;
}

void UnsavedShootingRetry::volumesDidChange() {
  MutexLock lock(records_.mutex());
  if (closing_ || unsaved_.empty()) return;
  retryAttempt_ = 0;
  scheduleRetryUnlocked(std::chrono::milliseconds(0), false);
}

void UnsavedShootingRetry::noteUnlocked() {
  // Inside a retry every shooting's write reports here; the retry notes the outcome once, at its end.
  if (retrying_) return;
  const auto& unsavedNow = unsaved_;
  if (unsavedNow.empty()) {
    retryItem_.cancel();
    retryScheduled_ = false;
    retryAttempt_ = 0;
  } else if (!retryScheduled_ && !closing_) {
    scheduleRetryUnlocked(UnsavedRetry::delayBefore(retryAttempt_, firstDelay_, longestDelay_), true);
  }

  std::vector<UnsavedShooting> unsaved;
  for (const auto& [id, failure] : unsavedNow) {
    const LiveShootingSession* session = records_.sessionUnlocked(id);
    unsaved.push_back({id, session == nullptr ? std::string() : session->name, failure});
  }
  std::sort(unsaved.begin(), unsaved.end(), [](const UnsavedShooting& a, const UnsavedShooting& b) {
    return a.name != b.name ? a.name < b.name : a.sessionID < b.sessionID;
  });
  if (unsaved == published_) return;
  published_ = unsaved;
  // Posted under the lock, so the main queue receives the sets in the order they arose.
  std::weak_ptr<UnsavedShootingsModel> model = model_;
  weakAsync(DispatchQueue::main(), model,
            [unsaved = std::move(unsaved)](UnsavedShootingsModel& target) { target.shootings.set(unsaved); });
}

void UnsavedShootingRetry::stopUnlocked() {
  retryItem_.cancel();
}

void UnsavedShootingRetry::awaitRunningRetry() {
  // A retry already running holds the store; it finishes before the store goes.
  if (!retryQueue_->isCurrent()) retryQueue_->sync([] {});
}

void UnsavedShootingRetry::scheduleRetryUnlocked(std::chrono::milliseconds delay, bool backsOff) {
  retryItem_.cancel();
  retryItem_ = DispatchWorkItem([this, backsOff] { runScheduledRetry(backsOff); });
  retryScheduled_ = true;
  retryQueue_->asyncAfter(delay, retryItem_);
}

void UnsavedShootingRetry::runScheduledRetry(bool backsOff) {
  MutexLock lock(records_.mutex());
  retryScheduled_ = false;
  if (closing_) return;
  // Counted first, so a retry that fails again waits longer than the one before.
  if (backsOff) ++retryAttempt_;
  // A timer retry reports through the unsaved list it posts, not through what it returns.
  (void)retryUnsavedUnlocked();
}

}  // namespace kelmora
