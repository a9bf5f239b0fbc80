// Guards against a test clock that lets main-queue timers fire on real time, skips work a timer
// schedules inside an advanced span, or leaves delayed items stranded once the clock is removed.
#include "Platform/Dispatch/MainQueue.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "Platform/Dispatch/Debouncer.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTimer.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

TEST(MainQueueTestClockTest, DelayedItemsWaitForAdvanceAndRunInDeadlineOrder) {
  MainQueueTestClock clock;
  std::vector<int> order;
  DispatchQueue::main().asyncAfter(200ms, [&] { order.push_back(2); });
  DispatchQueue::main().asyncAfter(150ms, [&] {
    order.push_back(1);
    // Scheduled inside the span: due at 250 ms, so the same advance runs it.
    DispatchQueue::main().asyncAfter(100ms, [&] { order.push_back(3); });
  });
  DispatchQueue::main().asyncAfter(8s, [&] { order.push_back(4); });
  EXPECT_FALSE(MainQueue::runUntil([&] { return !order.empty(); }, 50ms));
  clock.advance(149ms);
  EXPECT_TRUE(order.empty());
  clock.advance(101ms);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  clock.advance(8s);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MainQueueTestClockTest, DebouncersAndTimersOfTheMainQueueFollowTheClock) {
  MainQueueTestClock clock;
  int fired = 0;
  Debouncer debounce(DispatchQueue::main(), 200ms);
  debounce.schedule([&] { ++fired; });
  clock.advance(150ms);
  debounce.schedule([&] { ++fired; });  // replaces the first: the quiet time starts again
  clock.advance(150ms);
  EXPECT_EQ(fired, 0);
  clock.advance(50ms);
  EXPECT_EQ(fired, 1);

  int ticks = 0;
  auto timer = DispatchTimer::start(DispatchQueue::main(), 1s, [&] { ++ticks; });
  clock.advance(3500ms);
  EXPECT_EQ(ticks, 3);
}

TEST(MainQueueTestClockTest, RemovingTheClockHandsPendingItemsBackToRealTime) {
  bool ran = false;
  {
    MainQueueTestClock clock;
    DispatchQueue::main().asyncAfter(1ms, [&] { ran = true; });
  }
  EXPECT_TRUE(MainQueue::runUntil([&] { return ran; }, 5s));
}

}  // namespace
}  // namespace kelmora
