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

  // Runs the first ready lane's next job with the lock released around it; false when none is ready.
  bool runOne(std::unique_lock<std::mutex>& held);
  static void work(const std::shared_ptr<State>& state);
};

namespace {
thread_local const void* tLanesOfThisThread = nullptr;
}  // namespace

bool LiveCommitLanes::State::runOne(std::unique_lock<std::mutex>& held) {
  if (ready.empty()) return false;
  const UUID lane = ready.front();
  ready.pop_front();
  Entry entry = std::move(lanes[lane].front());
  lanes[lane].pop_front();
  held.unlock();
  entry.job();
  entry = {};  // what the job held goes, and its count ends, before the next one starts
  held.lock();
  if (auto& jobs = lanes[lane]; !jobs.empty()) {
    ready.push_back(lane);
  } else {
    lanes.erase(lane);
    scheduled.erase(lane);
  }
  return true;
}

void LiveCommitLanes::State::work(const std::shared_ptr<State>& state) {
  tLanesOfThisThread = state.get();
  std::unique_lock held(state->lock);
  for (;;) {
    ++state->idle;
    state->changed.wait(held, [&] { return state->stopping || !state->ready.empty(); });
    --state->idle;
    if (!state->runOne(held)) return;  // stopping, and every job ran
  }
}

LiveCommitLanes::LiveCommitLanes() : state_(std::make_shared<State>()) {}

LiveCommitLanes::~LiveCommitLanes() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard held(state_->lock);
    state_->stopping = true;
    threads = std::move(state_->threads);
  }
  state_->changed.notify_all();
  // On a thread of its own (a job let go of the owner), that thread takes its share of what is left, as
  // it is the only one if there is one; the others are waited for, and it ends by itself afterwards.
  if (tLanesOfThisThread == state_.get()) {
    std::unique_lock held(state_->lock);
    while (state_->runOne(held)) {
    }
  }
  for (auto& thread : threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // it keeps the shared state until it ends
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
