#include "Mac/LiveShooting/LiveCommitLanes.hpp"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Dispatch/BackgroundWork.hpp"

namespace kelmora {

struct LiveCommitLanes::State {
  struct Entry {
    std::move_only_function<void()> job;
    BackgroundWork::Job counted;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::map<UUID, std::deque<Entry>> lanes;  // lanes with jobs waiting or running
  std::set<UUID> scheduled;                 // lanes in `ready` or running: one thread each at most
  std::deque<UUID> ready;
  std::vector<std::thread> threads;
  std::size_t idle = 0;
  bool stopping = false;

  static void work(const std::shared_ptr<State>& state);
};

namespace {
thread_local const void* tLanesOfThisThread = nullptr;
}  // namespace

void LiveCommitLanes::State::work(const std::shared_ptr<State>& state) {
  tLanesOfThisThread = state.get();
  std::unique_lock lock(state->lock);
  for (;;) {
    ++state->idle;
    state->changed.wait(lock, [&] { return state->stopping || !state->ready.empty(); });
    --state->idle;
    if (state->ready.empty()) return;  // stopping, and every job ran
    const UUID lane = state->ready.front();
    state->ready.pop_front();
    Entry entry = std::move(state->lanes[lane].front());
    state->lanes[lane].pop_front();
    lock.unlock();
    entry.job();
    entry = {};  // what the job held goes, and its count ends, before the next one starts
    lock.lock();
    if (auto& jobs = state->lanes[lane]; !jobs.empty()) {
      state->ready.push_back(lane);
    } else {
      state->lanes.erase(lane);
      state->scheduled.erase(lane);
    }
  }
}

LiveCommitLanes::LiveCommitLanes() : state_(std::make_shared<State>()) {}

LiveCommitLanes::~LiveCommitLanes() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(state_->lock);
    state_->stopping = true;
    threads = std::move(state_->threads);
  }
  state_->changed.notify_all();
  // The threads share the state: once detached they keep it until they end.
  const bool ownThread = tLanesOfThisThread == state_.get();
  for (auto& thread : threads) {
    if (ownThread) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

void LiveCommitLanes::run(const UUID& lane, std::move_only_function<void()> job) {
  {
    const std::lock_guard lock(state_->lock);
    state_->lanes[lane].push_back({std::move(job), BackgroundWork::Job()});
    if (!state_->scheduled.insert(lane).second) return;  // its thread takes it after the earlier ones
    state_->ready.push_back(lane);
    // Each idle thread takes one ready lane; a lane beyond those gets a thread of its own.
    if (state_->ready.size() > state_->idle && state_->threads.size() < mostThreads) {
      state_->threads.emplace_back([state = state_] {
        // Shown by debuggers and top; the kernel keeps 15 characters.
        pthread_setname_np(pthread_self(), "kelmora-commit");
        State::work(state);
      });
      return;
    }
  }
  state_->changed.notify_one();
}

}  // namespace kelmora
