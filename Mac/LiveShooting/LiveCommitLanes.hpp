#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Threads of their own for the part of a live photo's commit that waits for the disk: the staged
// file's sync, its install with its folder's sync, and its record. The Dispatch pool has one thread per
// processor, for work that computes; eight phones whose commits each sat on a pool thread in fsync
// would leave the pool's few threads all waiting, the connections' reads queued behind them and the
// disk given only as many syncs at once as there are processors, where eight writers of their own
// give it eight.
//
// Jobs of one lane (a connection) run one at a time in the order handed in, so a connection's photos
// are committed in the order they came; jobs of different lanes run side by side, on threads started
// as they are needed (at most `mostThreads`; an idle thread is reused). Each job counts as background
// work (BackgroundWork) from hand-in to end. Thread-safe.
class LiveCommitLanes {
 public:
  static constexpr std::size_t mostThreads = 32;

  LiveCommitLanes();
  // Runs every job handed in, then joins the threads. Called on one of its own threads (a job let go of
  // the owner's last reference), it runs and waits for the other lanes' jobs; the jobs behind that job
  // in its own lane run on that thread once the job returns, and the thread ends after them.
  ~LiveCommitLanes();
  LiveCommitLanes(const LiveCommitLanes&) = delete;
  LiveCommitLanes& operator=(const LiveCommitLanes&) = delete;

  // Queues `job` behind the earlier jobs of `lane`.
  void run(const UUID& lane, std::move_only_function<void()> job);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kelmora
