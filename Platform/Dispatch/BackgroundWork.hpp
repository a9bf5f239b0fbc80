#pragma once

#include <cstdint>

namespace kelmora {

// A count of the work in the air off the main queue, for tests that move the main queue's test clock
// (MainQueueTestClock) only once the real work they wait on has come back: a clock moved while a decode
// still runs puts the decode's result and a timer into one step in some runs and not in others.
//
// Every item queued or running on a serial queue or the global queue counts itself, from its submission
// (a delayed item from its deadline) to its end; its result posted to the main queue is therefore ready
// there before the count drops. A thread of its own that runs jobs outside the pool holds a Job for each
// job from submission to end. Work a counted item waits for inside itself (a child process, a compute
// pool, libvips' threads) needs no count of its own. Any thread.
class BackgroundWork {
 public:
  // Counts one job for as long as it lives; a move hands the count on.
  class Job {
   public:
    Job();
    ~Job();
    Job(Job&& other) noexcept;
    Job& operator=(Job&& other) noexcept;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

   private:
    bool counted_ = true;
  };

  // The items and jobs waiting or running now: a snapshot, as work may start the next moment.
  static std::int64_t inFlight();
};

}  // namespace kelmora
