#pragma once

// Clang's thread-safety attributes, which let the compiler check the lock expectations declarations
// state: a field GUARDED_BY a lock is touched only with it held, a function that REQUIRES it is called
// only with it held, one that EXCLUDES it never with it held. Under g++ they are empty; the suite's
// check tools/check_thread_safety.sh runs Clang with -Wthread-safety over the files that use them.
// The lock types they name are Mutex and MutexLock (Shared/Foundation/Mutex.hpp, MutexLock.hpp), and the
// store's ShootingStoreMutex.

#if defined(__clang__)
#define KELMORA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KELMORA_THREAD_ANNOTATION(x)
#endif

// On a type: it is a lock (a capability named `x` in the compiler's messages).
#define CAPABILITY(x) KELMORA_THREAD_ANNOTATION(capability(x))
// On a type: an object that holds a lock from its construction to its destruction (or its unlock).
#define SCOPED_CAPABILITY KELMORA_THREAD_ANNOTATION(scoped_lockable)
// On a field: read and written only with the lock held.
#define GUARDED_BY(x) KELMORA_THREAD_ANNOTATION(guarded_by(x))
// On a pointer or reference-like field: what it points to is read and written only with the lock held.
#define PT_GUARDED_BY(x) KELMORA_THREAD_ANNOTATION(pt_guarded_by(x))
// On a function: called only with the lock held, which it keeps (it may release and take it again).
#define REQUIRES(...) KELMORA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// On a function: called only without the lock, which it takes itself.
#define EXCLUDES(...) KELMORA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// On a function: it takes the lock and returns with it held.
#define ACQUIRE(...) KELMORA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// On a function: it releases the lock, held when it is called.
#define RELEASE(...) KELMORA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// On a function: it returns a reference to the lock named.
#define RETURN_CAPABILITY(x) KELMORA_THREAD_ANNOTATION(lock_returned(x))
// On a function: the check is not made inside it; its comment says why it needs no lock.
#define NO_THREAD_SAFETY_ANALYSIS KELMORA_THREAD_ANNOTATION(no_thread_safety_analysis)
