#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Mac/Store/UnsavedShootings.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class DispatchQueue;
class ShootingRecordWriter;

// The shootings whose last change is only in memory because its write failed or its folder was away,
// reached through LiveShootingStore::unsaved(). The store writes them again by itself: after a
// successful write of any shooting, and on a timer with back-off (UnsavedRetry, on a queue of its own so
// no retry waits behind an import) while any stays unsaved; and it posts the unsaved set, by name, to
// the interface's model on the main queue. Thread-safe; lives as long as its store, whose destructor
// stops it (stopUnlocked, then awaitRunningRetry) before anything else goes.
class UnsavedShootingRetry {
 public:
  // `unsaved`, `retrying` and `closing`: the store's unsaved shootings, the flag this part sets while it
  // retries them (the writer reads it) and the store's flag of its close.
  UnsavedShootingRetry(ShootingRecordsView records, ShootingRecordWriter& writer,
                       std::map<UUID, PersistFailure>& unsaved, bool& retrying, const bool& closing,
                       std::chrono::milliseconds firstDelay, std::chrono::milliseconds longestDelay);
  UnsavedShootingRetry(const UnsavedShootingRetry&) = delete;
  UnsavedShootingRetry& operator=(const UnsavedShootingRetry&) = delete;
  ~UnsavedShootingRetry();

  std::set<UUID> unsavedSessions() const;
  // Writes every unsaved shooting again now, on the calling thread; returns those still unsaved.
  std::set<UUID> retryUnsaved();
  // A volume was mounted or unmounted (or the machine woke): retries the unsaved shootings at once on
  // the retry queue and starts the back-off again from its first delay. Returns at once.
  void volumesDidChange();
  // The unsaved shootings for the interface (set on the main queue). Lives as long as the store or the
  // last holder.
  std::shared_ptr<UnsavedShootingsModel> unsavedShootings() const { return model_; }

  // retryUnsaved. Expects the store's lock held, and releases it while the shootings are written.
  std::set<UUID> retryUnsavedUnlocked() REQUIRES(shootingStoreLock);
  // Arms or stops the retry timer and posts the unsaved set to the model when it changed. Expects
  // the store's lock held.
  void noteUnlocked() REQUIRES(shootingStoreLock);
  // Drops a scheduled retry (the store is closing). Expects the store's lock held.
  void stopUnlocked() REQUIRES(shootingStoreLock);
  // Returns once a retry already running ended; call without the lock.
  void awaitRunningRetry();

 private:
  // `backsOff`: a timer retry, which lengthens the next wait; false for one asked for at once.
  // Expects the store's lock held.
  void scheduleRetryUnlocked(std::chrono::milliseconds delay, bool backsOff) REQUIRES(shootingStoreLock);
  void runScheduledRetry(bool backsOff);

  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
  std::map<UUID, PersistFailure>& unsaved_ GUARDED_BY(shootingStoreLock);
  bool& retrying_ GUARDED_BY(shootingStoreLock);  // inside retryUnsavedUnlocked: a write starts no retry
  const bool& closing_ GUARDED_BY(shootingStoreLock);
  std::chrono::milliseconds firstDelay_;
  std::chrono::milliseconds longestDelay_;
  std::unique_ptr<DispatchQueue> retryQueue_;
  DispatchWorkItem retryItem_
      GUARDED_BY(shootingStoreLock);  // the scheduled retry; cancelled before it is replaced
  bool retryScheduled_ GUARDED_BY(shootingStoreLock) = false;  // from scheduling until the item starts
  int retryAttempt_ GUARDED_BY(shootingStoreLock) = 0;         // timer retries since the set was last empty
  std::vector<UnsavedShooting> published_ GUARDED_BY(shootingStoreLock);
  std::shared_ptr<UnsavedShootingsModel> model_ = std::make_shared<UnsavedShootingsModel>();
};

}  // namespace kelmora
