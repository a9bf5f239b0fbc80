#pragma once

#include "Shared/Foundation/ThreadSafety.hpp"

namespace kelmora {

// The shooting store's one lock as the compiler's lock check names it (Shared/Foundation/ThreadSafety.hpp).
// The store's parts reach the store's Mutex through the views the store hands them, by references the
// check cannot follow back to one object, so every declaration names the lock by this one name: a field
// GUARDED_BY(shootingStoreLock) is touched only with it held, a member that REQUIRES(shootingStoreLock)
// (the `…Unlocked` members) is called only with it held, and the `mutex()` of the store and of its views
// says it returns it (RETURN_CAPABILITY), so `MutexLock lock(records_.mutex())` takes it. The check so
// proves that a store's lock is held, not which store's: the application holds one store, and no code
// holds one store's lock over another store's parts. The store's constructor, which runs before any other
// thread can reach the store, is not checked (Clang checks no constructor); the start's steps it calls
// that work without the lock say so with NO_THREAD_SAFETY_ANALYSIS.
class CAPABILITY("the shooting store's lock") ShootingStoreLock {
 public:
  ShootingStoreLock() = delete;
};

// Named only in the attributes and never defined: nothing takes it; the store's Mutex is the lock.
extern ShootingStoreLock shootingStoreLock;

}  // namespace kelmora
