// Writing unsaved shootings again, and telling the interface which ones are not on disk.
#include "Mac/Store/UnsavedShootingRetry.hpp"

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

UnsavedShootingRetry::UnsavedShootingRetry(ShootingStoreCoreView core, std::chrono::milliseconds firstDelay,
                                           std::chrono::milliseconds longestDelay)
    : core_(core),
      firstDelay_(firstDelay),
      longestDelay_(longestDelay),
      retryQueue_(
          std::make_unique<DispatchQueue>(DispatchQueue::serial("app.kelmora.mac.shooting-save-retry"))) {}

UnsavedShootingRetry::~UnsavedShootingRetry() = default;

std::set<UUID> UnsavedShootingRetry::unsavedSessions() const {
  auto lock = core_.lock();
  std::set<UUID> ids;
  for (const auto& [id, failure] : core_.unsavedUnlocked()) ids.insert(id);
  return ids;
}

std::set<UUID> UnsavedShootingRetry::retryUnsaved() {
  auto lock = core_.lock();
  return retryUnsavedUnlocked();
}

std::set<UUID> UnsavedShootingRetry::retryUnsavedUnlocked() {
  core_.setRetryingUnlocked(true);
  // Handed over together, so they share the writer's pass; the lock is released while they are written.
  std::vector<std::pair<std::uint64_t, UUID>> tickets;
  for (const auto& [id, failure] : std::map<UUID, PersistFailure>(core_.unsavedUnlocked())) {
    if (core_.sessionUnlocked(id) == nullptr) {
      core_.forgetUnsavedUnlocked(id);
    } else if (!core_.removingUnlocked(id)) {
      tickets.emplace_back(core_.requestWriteUnlocked(id), id);
    }
  }
  for (const auto& [ticket, id] : tickets) (void)core_.awaitWriteUnlocked(ticket, id);
  core_.setRetryingUnlocked(false);
  noteUnlocked();
  std::set<UUID> ids;
  for (const auto& [id, failure] : core_.unsavedUnlocked()) ids.insert(id);
  return ids;
}

void UnsavedShootingRetry::volumesDidChange() {
  auto lock = core_.lock();
  if (core_.closingUnlocked() || core_.unsavedUnlocked().empty()) return;
  retryAttempt_ = 0;
  scheduleRetryUnlocked(std::chrono::milliseconds(0), false);
}

void UnsavedShootingRetry::noteUnlocked() {
  // Inside a retry every shooting's write reports here; the retry notes the outcome once, at its end.
  if (core_.retryingUnlocked()) return;
  const auto& unsavedNow = core_.unsavedUnlocked();
  if (unsavedNow.empty()) {
    retryItem_.cancel();
    retryScheduled_ = false;
    retryAttempt_ = 0;
  } else if (!retryScheduled_ && !core_.closingUnlocked()) {
    scheduleRetryUnlocked(UnsavedRetry::delayBefore(retryAttempt_, firstDelay_, longestDelay_), true);
  }

  std::vector<UnsavedShooting> unsaved;
  for (const auto& [id, failure] : unsavedNow) {
    const LiveShootingSession* session = core_.sessionUnlocked(id);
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
  auto lock = core_.lock();
  retryScheduled_ = false;
  if (core_.closingUnlocked()) return;
  // Counted first, so a retry that fails again waits longer than the one before.
  if (backsOff) ++retryAttempt_;
  (void)retryUnsavedUnlocked();
}

// The store's own changes report here after they touched the unsaved set.
void LiveShootingStore::noteUnsavedUnlocked() {
  unsavedRetry_->noteUnlocked();
}

}  // namespace kelmora
