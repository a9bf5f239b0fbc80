// Writing unsaved shootings again, and telling the interface which ones are not on disk.
#include <algorithm>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"

namespace kelmora {

namespace UnsavedRetry {

std::chrono::milliseconds delayBefore(int attempt, std::chrono::milliseconds first,
                                      std::chrono::milliseconds longest) {
  std::chrono::milliseconds delay = std::min(first, longest);
  for (int i = 0; i < attempt && delay < longest; ++i) delay = std::min(delay * 2, longest);
  return delay;
}

}  // namespace UnsavedRetry

std::set<UUID> LiveShootingStore::unsavedSessions() const {
  std::lock_guard lock(mutex_);
  std::set<UUID> ids;
  for (const auto& [id, failure] : unsaved_) ids.insert(id);
  return ids;
}

std::set<UUID> LiveShootingStore::retryUnsaved() {
  std::lock_guard lock(mutex_);
  return retryUnsavedUnlocked();
}

std::set<UUID> LiveShootingStore::retryUnsavedUnlocked() {
  retrying_ = true;
  // Handed over together, so they share the writer's pass; the lock is released while they are written.
  std::vector<std::pair<std::uint64_t, UUID>> tickets;
  for (const auto& [id, failure] : std::map<UUID, PersistFailure>(unsaved_)) {
    if (!sessions_.contains(id)) {
      unsaved_.erase(id);
    } else if (!removing_.contains(id)) {
      tickets.emplace_back(requestWriteUnlocked(id, std::nullopt), id);
    }
  }
  for (const auto& [ticket, id] : tickets) (void)awaitWriteUnlocked(ticket, id);
  retrying_ = false;
  noteUnsavedUnlocked();
  std::set<UUID> ids;
  for (const auto& [id, failure] : unsaved_) ids.insert(id);
  return ids;
}

void LiveShootingStore::volumesDidChange() {
  std::lock_guard lock(mutex_);
  if (closing_ || unsaved_.empty()) return;
  retryAttempt_ = 0;
  scheduleRetryUnlocked(std::chrono::milliseconds(0), false);
}

void LiveShootingStore::noteUnsavedUnlocked() {
  // Inside a retry every shooting's write reports here; the retry notes the outcome once, at its end.
  if (retrying_) return;
  if (unsaved_.empty()) {
    retryItem_.cancel();
    retryScheduled_ = false;
    retryAttempt_ = 0;
  } else if (!retryScheduled_ && !closing_) {
    scheduleRetryUnlocked(UnsavedRetry::delayBefore(retryAttempt_, retryFirstDelay_, retryLongestDelay_),
                          true);
  }

  std::vector<UnsavedShooting> unsaved;
  for (const auto& [id, failure] : unsaved_) {
    auto it = sessions_.find(id);
    unsaved.push_back({id, it == sessions_.end() ? std::string() : it->second.name, failure});
  }
  std::sort(unsaved.begin(), unsaved.end(), [](const UnsavedShooting& a, const UnsavedShooting& b) {
    return a.name != b.name ? a.name < b.name : a.sessionID < b.sessionID;
  });
  if (unsaved == publishedUnsaved_) return;
  publishedUnsaved_ = unsaved;
  // Posted under the lock, so the main queue receives the sets in the order they arose.
  std::weak_ptr<UnsavedShootingsModel> model = unsavedModel_;
  weakAsync(DispatchQueue::main(), model,
            [unsaved = std::move(unsaved)](UnsavedShootingsModel& target) { target.shootings.set(unsaved); });
}

void LiveShootingStore::scheduleRetryUnlocked(std::chrono::milliseconds delay, bool backsOff) {
  retryItem_.cancel();
  retryItem_ = DispatchWorkItem([this, backsOff] { runScheduledRetry(backsOff); });
  retryScheduled_ = true;
  retryQueue_->asyncAfter(delay, retryItem_);
}

void LiveShootingStore::runScheduledRetry(bool backsOff) {
  std::lock_guard lock(mutex_);
  retryScheduled_ = false;
  if (closing_) return;
  // Counted first, so a retry that fails again waits longer than the one before.
  if (backsOff) ++retryAttempt_;
  (void)retryUnsavedUnlocked();
}

}  // namespace kelmora
