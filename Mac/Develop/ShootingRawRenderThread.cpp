/*
 * Queues jobs under one lock and runs them on an owned thread: `submit` appends and wakes `run`,
 * which takes the front job.
 */
#include "Mac/Develop/ShootingRawRenderThread.hpp"

#include <pthread.h>

namespace kelmora {

ShootingRawRenderThread::ShootingRawRenderThread(std::string name) {
  thread_ = std::thread([this, name = std::move(name)] {
    // Shown by debuggers and top; the kernel keeps 15 characters.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    run();
  });
}

ShootingRawRenderThread::~ShootingRawRenderThread() {
  {
    const std::lock_guard lock(lock_);
    stopping_ = true;
    jobs_.clear();
  }
  changed_.notify_all();
  // The lock must be free here, since `run` takes it to see `stopping_` and leave.
  thread_.join();
}

void ShootingRawRenderThread::submit(std::function<void()> job) {
  {
    const std::lock_guard lock(lock_);
    if (stopping_) return;
    jobs_.emplace_back(std::move(job), BackgroundWork::Job());
  }
  changed_.notify_one();
}

void ShootingRawRenderThread::dropPending() {
  const std::lock_guard lock(lock_);
  jobs_.clear();
}

void ShootingRawRenderThread::run() {
  for (;;) {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    auto [job, counted] = std::move(jobs_.front());
    jobs_.pop_front();
    // Released before the job runs, so a long job does not block `submit` or `dropPending`, and
    // may itself call them.
    lock.unlock();
    job();  // `counted` ends the job's count once it returns
  }
}

}  // namespace kelmora
