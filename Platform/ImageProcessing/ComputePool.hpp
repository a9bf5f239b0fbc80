#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kelmora {

// Asked between bands whether the work is still wanted; called from any of the pool's threads and the
// caller's, so it must be thread-safe (an atomic read, a scheduler's cancel test). Empty = never.
using CancelCheck = std::function<bool()>;

// The image work's own threads, apart from the Dispatch pool: a caller blocked in a long image loop
// never holds a thread that the application's queues need.
//
// `parallelFor` cuts a range into fixed bands (128 by default) and hands them out; the calling thread
// takes bands too, so a call always finishes even when every worker is busy, and a body may itself
// call `parallelFor` (nested work cannot deadlock). The cut never depends on the number of threads,
// so a body that writes only its own band gives byte-equal results on 1 and N threads.
// Thread-safe; the pool lives until destroyed (the shared one for the whole process).
class ComputePool {
 public:
  static constexpr int bandRows = 128;

  // A pool whose calls use `threads` threads in all, the caller included (at least 1: then the caller
  // does every band itself and no worker is started).
  explicit ComputePool(int threads);
  ~ComputePool();
  ComputePool(const ComputePool&) = delete;
  ComputePool& operator=(const ComputePool&) = delete;

  // One thread per processor the process may use (ProcessInfo); created on first use.
  static ComputePool& shared();

  int threadCount() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs body(begin, end) for consecutive bands of `bandSize` indices covering [0, count), on the
  // caller and the pool's workers, and returns when every band has run or been skipped. `cancel` is
  // asked before each band; once it answers true no further band starts and the call returns false
  // (bands already running finish). An exception thrown by a body is rethrown here after the other
  // bands ended; the bands not yet started are then skipped.
  bool parallelFor(int count, const std::function<void(int begin, int end)>& body,
                   const CancelCheck& cancel = {}, int bandSize = bandRows);

 private:
  struct Job;
  void workerLoop();
  static void runBands(Job& job);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kelmora
