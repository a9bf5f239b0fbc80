// Guards against a main queue that the event loop is not woken for, that starves the loop, or that runs
// an item twice when drained re-entrantly.
#include "Platform/Dispatch/MainQueue.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

class MainQueueTest : public ::testing::Test {
 protected:
  // The handler captures the fixture and is installed through a static call, so it must be removed
  // before the fixture is destroyed; a later post would otherwise call into a dead object.
  void TearDown() override { MainQueue::setWakeHandler(nullptr); }

  // Installs a wake handler that counts its calls; waitForWakes blocks (bounded) until `count` arrived.
  void countWakes() {
    // The handler may be called on whichever thread posts the work, so the count is kept under the
    // mutex.
    MainQueue::setWakeHandler([this] {
      std::lock_guard lock(mutex_);
      ++wakes_;
      changed_.notify_all();
    });
  }
  bool waitForWakes(int count) {
    std::unique_lock lock(mutex_);
    // The predicate also covers wakes that arrived before the wait began, so an early notification
    // is not lost.
    return changed_.wait_for(lock, test::kQueueTestTimeout, [&] { return wakes_ >= count; });
  }
  int wakes() {
    std::lock_guard lock(mutex_);
    return wakes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int wakes_ = 0;
};

TEST_F(MainQueueTest, WakeHandlerIsCalledOnceForWorkPostedFromOtherThreadsUntilTheNextDrain) {
  countWakes();
  int ran = 0;
  std::thread([&] {
    for (int index = 0; index < 3; ++index) {
      DispatchQueue::main().async([&] { ++ran; });
    }
  }).join();
  // Three posts give one wake: the first announces the work and the other two find it already
  // announced. The drain below resets that, so the next post brings the count to 2.
  EXPECT_EQ(wakes(), 1);
  EXPECT_EQ(ran, 0) << "main-queue work runs only when drained";
  EXPECT_EQ(MainQueue::drain(), 3u);
  EXPECT_EQ(ran, 3);
  DispatchQueue::main().async([&] { ++ran; });
  EXPECT_EQ(wakes(), 2);
  MainQueue::runUntilIdle();
}

TEST_F(MainQueueTest, WakeHandlerIsCalledWhenADelayedItemFallsDue) {
  countWakes();
  bool ran = false;
  DispatchQueue::main().asyncAfter(5ms, [&] { ran = true; });
  EXPECT_EQ(wakes(), 0);
  // Waits without draining, so the wake has to arrive while nothing is running the main queue. The
  // drain that follows must then find the item due.
  ASSERT_TRUE(waitForWakes(1));
  MainQueue::drain();
  EXPECT_TRUE(ran);
}

TEST_F(MainQueueTest, InstallingAHandlerWithWorkPendingWakesAtOnce) {
  // Posted before a handler exists. No further post follows, so the single wake can only come from
  // the installation itself.
  DispatchQueue::main().async([] {});
  countWakes();
  EXPECT_EQ(wakes(), 1);
  MainQueue::runUntilIdle();
}

TEST_F(MainQueueTest, ADrainRunsOnlyWhatWasReadyWhenItStarted) {
  int runs = 0;
  bool repost = true;
  std::function<void()> item = [&] {
    ++runs;
    if (repost) {
      DispatchQueue::main().async(item);
    }
  };
  DispatchQueue::main().async(item);
  // The item posts its successor while it runs, yet each drain reports 1, because the successor
  // waits for the next drain. Two drains leave one item pending; with `repost` off it runs as the
  // third and ends the chain.
  EXPECT_EQ(MainQueue::drain(), 1u);
  EXPECT_EQ(MainQueue::drain(), 1u);
  EXPECT_EQ(runs, 2);
  repost = false;
  MainQueue::runUntilIdle();
  EXPECT_EQ(runs, 3);
}

TEST_F(MainQueueTest, ANestedDrainRunsEachItemOnceInOrder) {
  std::vector<int> order;
  DispatchQueue::main().async([&] {
    order.push_back(1);
    // The outer drain started with three items ready. The nested one runs 2 and 3 before 4 is
    // added, and the outer drain must then not run them again, or they would show up after 4.
    MainQueue::drain();  // as a modal event loop inside an item would
    order.push_back(4);
  });
  DispatchQueue::main().async([&] { order.push_back(2); });
  DispatchQueue::main().async([&] { order.push_back(3); });
  MainQueue::runUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(MainQueueTest, RunUntilIdleLeavesFutureItemsAndRunUntilReportsATimeout) {
  bool ran = false;
  DispatchQueue::main().asyncAfter(1h, [&] { ran = true; });
  MainQueue::runUntilIdle();
  EXPECT_FALSE(ran);
  // The predicate is never true, so only the 10 ms timeout can end this call.
  EXPECT_FALSE(MainQueue::runUntil([] { return false; }, 10ms));
}

}  // namespace
}  // namespace kelmora
