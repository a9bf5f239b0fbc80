/*
 * Splits an index range into bands and lets the caller and the worker threads claim them from one
 * shared counter. A call puts its job in the queue, wakes the workers, works through bands itself
 * and then waits until every band is counted as done. The queue and the stopping flag sit under
 * the pool's mutex, while a job has a mutex of its own for its outcome, so finishing a band does
 * not contend with the queue.
 */
#include "Platform/ImageProcessing/ComputePool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>

#include "Platform/ProcessInfo/ProcessInfo.hpp"

namespace kelmora {

// Held through shared_ptr, as a worker may still have it in hand after the call has returned. The
// body and cancel pointers refer to the caller's arguments and are followed only for a claimed
// band, which the caller waits for.
struct ComputePool::Job {
  const std::function<void(int, int)>* body = nullptr;
  const CancelCheck* cancel = nullptr;
  int count = 0;
  int bandSize = 1;
  int bands = 0;
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  bool cancelled = false;    // guarded by doneMutex
  std::exception_ptr error;  // guarded by doneMutex
  int done = 0;              // guarded by doneMutex
  std::mutex doneMutex;
  std::condition_variable allDone;
};

ComputePool::ComputePool(int threads) {
  const int workers = std::max(threads, 1) - 1;
  workers_.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { workerLoop(); });
}

ComputePool::~ComputePool() {
  {
    // Set under the mutex so that a worker about to sleep cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

ComputePool& ComputePool::shared() {
  // Lives as long as the process: work still running on other threads at exit keeps calling it.
  static auto* pool = new ComputePool(static_cast<int>(ProcessInfo::activeProcessorCount()));
  return *pool;
}

void ComputePool::runBands(Job& job) {
  for (;;) {
    const int band = job.next.fetch_add(1, std::memory_order_relaxed);
    if (band >= job.bands) return;
    bool cancelledHere = false;
    std::exception_ptr error;
    if (!job.stop.load(std::memory_order_acquire)) {
      if (*job.cancel && (*job.cancel)()) {
        cancelledHere = true;
        job.stop.store(true, std::memory_order_release);
      } else {
        const int begin = band * job.bandSize;
        const int end = std::min(begin + job.bandSize, job.count);
        try {
          (*job.body)(begin, end);
        } catch (...) {
          error = std::current_exception();
          job.stop.store(true, std::memory_order_release);
        }
      }
    }
    // Skipped bands are counted too; otherwise the caller's wait would never end.
    std::lock_guard lock(job.doneMutex);
    if (cancelledHere) job.cancelled = true;
    if (error && !job.error) job.error = error;
    if (++job.done == job.bands) job.allDone.notify_all();
  }
}

void ComputePool::workerLoop() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = jobs_.front();
      // A job whose bands are all handed out leaves the queue, so idle workers wait instead of spinning.
      if (job->next.load(std::memory_order_relaxed) >= job->bands) {
        jobs_.pop_front();
        continue;
      }
    }
    runBands(*job);
  }
}

bool ComputePool::parallelFor(int count, const std::function<void(int, int)>& body, const CancelCheck& cancel,
                              int bandSize) {
  if (count <= 0) return !(cancel && cancel());
  auto job = std::make_shared<Job>();
  job->body = &body;
  job->cancel = &cancel;
  job->count = count;
  job->bandSize = std::max(bandSize, 1);
  // Rounded up: 300 indices in bands of 128 give 427 / 128 = 3 bands, the last one [256, 300).
  job->bands = (count + job->bandSize - 1) / job->bandSize;
  if (job->bands > 1 && !workers_.empty()) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(job);
    }
    wake_.notify_all();
  }
  runBands(*job);
  std::unique_lock lock(job->doneMutex);
  job->allDone.wait(lock, [&] { return job->done == job->bands; });
  // An error outranks cancellation when a job has met both.
  if (job->error) std::rethrow_exception(job->error);
  return !job->cancelled;
}

}  // namespace kelmora
