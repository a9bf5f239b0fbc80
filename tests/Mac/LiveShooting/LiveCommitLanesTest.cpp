// Guards against the commit lanes putting one connection's photos out of order, making the commits of
// different connections wait for each other (eight phones then got as many syncs at once as the lanes had
// threads), losing a job handed in before the lanes go, or not counting jobs as background work.

#include "Mac/LiveShooting/LiveCommitLanes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch/BackgroundWork.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// A gate that jobs wait at until the test opens it; bounded, so a fault fails instead of hanging.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  int arrived = 0;
  bool open = false;

  bool arriveAndWait(int expected) {
    std::unique_lock guard(lock);
    ++arrived;
    changed.notify_all();
    return changed.wait_for(guard, 10s, [&] { return open || arrived >= expected; });
  }
  void release() {
    {
      const std::lock_guard guard(lock);
      open = true;
    }
    changed.notify_all();
  }
};

TEST(LiveCommitLanesTest, OneLaneRunsItsJobsInOrderOneAtATime) {
  std::mutex lock;
  std::vector<int> order;
  int running = 0;
  int mostRunning = 0;
  {
    LiveCommitLanes lanes;
    const UUID lane = UUID::random();
    for (int i = 0; i < 50; ++i) {
      lanes.run(lane, [&, i] {
        {
          const std::lock_guard guard(lock);
          mostRunning = std::max(mostRunning, ++running);
        }
        std::this_thread::yield();
        const std::lock_guard guard(lock);
        --running;
        order.push_back(i);
      });
    }
  }  // the destructor runs what was handed in
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(mostRunning, 1);
}

TEST(LiveCommitLanesTest, JobsOfEightLanesRunAtOnce) {
  // Each job waits until all eight are running: lanes that shared fewer threads would time out.
  constexpr int kLanes = 8;
  Gate gate;
  std::atomic<int> metAll{0};
  {
    LiveCommitLanes lanes;
    for (int i = 0; i < kLanes; ++i) {
      lanes.run(UUID::random(), [&] {
        if (gate.arriveAndWait(kLanes)) ++metAll;
      });
    }
  }
  EXPECT_EQ(metAll.load(), kLanes);
}

TEST(LiveCommitLanesTest, AJobCountsAsBackgroundWorkUntilItEnds) {
  const auto before = BackgroundWork::inFlight();
  Gate gate;
  {
    LiveCommitLanes lanes;
    const UUID lane = UUID::random();
    lanes.run(lane, [&] { gate.arriveAndWait(1000); });
    lanes.run(lane, [] {});
    EXPECT_EQ(BackgroundWork::inFlight(), before + 2);  // the one behind is counted from its hand-in
    gate.release();
  }
  EXPECT_EQ(BackgroundWork::inFlight(), before);
}

TEST(LiveCommitLanesTest, LanesLetGoInsideOneOfTheirJobsStillRunWhatWasHandedIn) {
  // The bridge that owns the lanes may lose its last reference inside a commit: the lanes' end then runs
  // on one of their own threads, which must neither wait for itself nor drop the photos queued behind.
  // Another lane's job has run by the time the end returns; the one behind in the same lane, once the
  // job that let go returns (never before it, whose photo came first).
  auto lanes = std::make_shared<LiveCommitLanes>();
  Gate gate;
  std::vector<std::string> ran;  // guarded by gate.lock
  // Told under the lock: the test ends, and the gate with it, as soon as it sees the third name, so a
  // notify after the unlock could reach a condition variable that no longer exists.
  const auto note = [&](std::string what) {
    const std::lock_guard guard(gate.lock);
    ran.push_back(std::move(what));
    gate.changed.notify_all();
  };
  const UUID lane = UUID::random();
  lanes->run(lane, [&, owner = lanes]() mutable {
    gate.arriveAndWait(1000);
    owner.reset();  // the last reference: the lanes end here
    note("gone");
  });
  lanes->run(lane, [&] { note("behind"); });
  lanes->run(UUID::random(), [&] { note("other lane"); });
  lanes.reset();
  gate.release();
  std::unique_lock guard(gate.lock);
  ASSERT_TRUE(gate.changed.wait_for(guard, 10s, [&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"other lane", "gone", "behind"}));
}

}  // namespace
}  // namespace kelmora
