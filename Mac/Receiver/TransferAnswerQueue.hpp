#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Foundation/Mutex.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"

namespace kelmora {

// The answers of one connection's files, in the order the files arrived. A file whose bytes are all in
// is answered only once it is durable, and syncing it takes a while; its sync runs here, on a queue of
// the connection's own, while the connection goes on reading and writing the next file. Every answer
// of the connection's files goes through here (refusals too), so none overtakes an earlier file's.
//
// At most `limit` answers wait at once (each waiting file holds its descriptors): the read path that
// would add one more first runs waiting syncs itself, then waits for the one in flight, so a phone
// sending faster than the disk syncs is slowed down rather than piling up open files. The read path
// never waits for work that is only queued, so it cannot block the thread pool against itself.
//
// Outlives its connection while work is pending: work already added still runs and delivers (the
// connection drops sends once it is closed). Thread-safe.
class TransferAnswerQueue : public std::enable_shared_from_this<TransferAnswerQueue> {
 public:
  // Sends the answer and queues what follows it. Runs with the queue's order lock held, in file order:
  // it must not call back into this queue.
  using Delivery = std::move_only_function<void()>;
  // The slow part of an answer (the syncs): runs once, on the queue or on the thread that adds, without
  // the lock, and returns the delivery.
  using Work = std::move_only_function<Delivery()>;

  static constexpr std::size_t defaultLimit = 4;

  static std::shared_ptr<TransferAnswerQueue> make(std::string label, std::size_t limit = defaultLimit);

  // Adds an answer that needs `work` first. Waits while `limit` answers are waiting (see above).
  void add(Work work);
  // Adds an answer that needs no work (a refusal): delivered at once when nothing waits before it.
  void addReady(Delivery delivery);
  // Adds an answer whose work waits for something done elsewhere (a write other files share), so no
  // thread should sit in it meanwhile: the work is queued only once the returned release is called
  // (any thread, at most once; later calls and calls after the work ran do nothing). A read path
  // making room runs it earlier itself, and then the work waits. Waits like `add` for room, with a
  // limit of its own: work that holds no descriptors can wait in greater numbers, and the more wait,
  // the more one shared write takes at once.
  std::function<void()> addHeld(Work work, std::size_t limit);

  // Answers added and not yet delivered.
  std::size_t waiting() const;

 private:
  TransferAnswerQueue(std::string label, std::size_t limit);
  struct Entry {
    enum class State { held, queued, running, done } state;
    Work work;
    Delivery delivery;
    std::uint64_t number = 0;  // for a held entry's release, which may come after it is gone
  };
  // Blocks until fewer than `limit` answers wait, running queued work meanwhile. Lock held.
  void makeRoom(std::size_t limit) REQUIRES(lock_);
  // Runs the first queued work (with `orHeld` also a held one), if any, with the lock released around
  // it; false when there was none.
  bool runFirstQueued(bool orHeld = false) REQUIRES(lock_);
  void release(std::uint64_t number);
  // Delivers the finished answers at the front, in order. Lock held.
  void deliverFinished() REQUIRES(lock_);

  const DispatchQueue queue_;
  const std::size_t limit_;
  mutable Mutex lock_;
  std::condition_variable_any changed_;
  // Front to back in file order; an entry stays put while its work runs unlocked (a deque keeps the
  // addresses of its elements when only its ends change), and the front is never finished once the
  // lock is released.
  std::deque<Entry> entries_ GUARDED_BY(lock_);
  std::uint64_t lastNumber_ GUARDED_BY(lock_) = 0;
};

}  // namespace kelmora
