#pragma once

#include <mutex>

namespace kelmora {

// Lets any number of change announcements that arrive before the next main-queue turn be forwarded as
// one: only the first noteChange() after a forward answers true, and its caller queues the one forward,
// which calls willForward() before it announces. Any thread.
class ChangeForwardCoalescer {
 public:
  // True when no forward is pending yet (the caller must queue one); false while one is.
  bool noteChange();
  // Called by the queued forward before it announces, so later changes queue a new one.
  void willForward();

 private:
  std::mutex lock_;
  bool pending_ = false;
};

}  // namespace kelmora
