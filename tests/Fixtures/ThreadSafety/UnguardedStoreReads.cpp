// Reads of the shooting store's guarded records without the store's lock, which the lock check must
// refuse (tools/check_thread_safety.sh --must-fail): each line marked "refused" must be refused, and no
// other line. The reads beside them, made with the lock, must pass. Parsed by the check, never compiled
// into a program.
#include <cstddef>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingRecordsView.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora::unguarded {

// The store's held records, read as a test's subclass reads them.
struct StoreReadAside : LiveShootingStore {
  using LiveShootingStore::LiveShootingStore;
  std::size_t withoutTheLock() const {
    return sessions_.size();  // refused
  }
  std::size_t underTheLock() const {
    MutexLock lock(mutex());
    return sessions_.size();
  }
};

// A member that expects the lock held.
std::size_t memberWithoutTheLock(const ShootingRecordsView& records) {
  return records.sessionsUnlocked().size();  // refused
}

std::size_t memberUnderTheLock(const ShootingRecordsView& records) {
  MutexLock lock(records.mutex());
  return records.sessionsUnlocked().size();
}

// The lock let go for file work and the records read before it is taken again.
std::size_t memberAfterLettingGo(const ShootingRecordsView& records) {
  MutexLock lock(records.mutex());
  lock.unlock();
  const std::size_t count = records.sessionsUnlocked().size();  // refused
  lock.lock();
  return count + records.sessionsUnlocked().size();
}

}  // namespace kelmora::unguarded
