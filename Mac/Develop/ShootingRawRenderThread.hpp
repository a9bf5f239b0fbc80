#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "Platform/Dispatch/BackgroundWork.hpp"

namespace kelmora {

// One thread of its own for callers that block in the RAW develop scheduler (the viewer's fit and
// native renders, thumbnails): such waits must never occupy the Dispatch pool, whose few threads
// would all stall behind one render. Jobs run one after another in the order given; a job that is no
// longer wanted checks that itself (the scheduler's cancel test). The destructor drops jobs not yet
// started and joins the thread after the running one. Each job counts as background work (BackgroundWork)
// from submission until it ends or is dropped. Thread-safe.
class ShootingRawRenderThread {
 public:
  explicit ShootingRawRenderThread(std::string name);
  ~ShootingRawRenderThread();
  ShootingRawRenderThread(const ShootingRawRenderThread&) = delete;
  ShootingRawRenderThread& operator=(const ShootingRawRenderThread&) = delete;

  void submit(std::function<void()> job);
  // Drops the jobs not yet started (a new selection makes them stale).
  void dropPending();

 private:
  void run();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::pair<std::function<void()>, BackgroundWork::Job>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kelmora
