// Guards against timers that stop ticking, or tick again after they were cancelled or dropped.
#include "Platform/Dispatch/DispatchTimer.hpp"

#include <atomic>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
// Short because these tests wait in real time; the marker waits are multiples of it, 5 * 3 ms = 15
// ms.
constexpr auto kInterval = 3ms;

class DispatchTimerTest : public ::testing::Test {};

TEST_F(DispatchTimerTest, TicksRepeatedlyOnItsQueue) {
  // Plain variables are enough here: main-queue ticks run on this thread, inside `runMainUntil`.
  int ticks = 0;
  bool allOnMain = true;
  auto timer = DispatchTimer::start(DispatchQueue::main(), kInterval, [&] {
    ++ticks;
    allOnMain = allOnMain && DispatchQueue::main().isCurrent();
  });
  EXPECT_TRUE(timer.isActive());
  EXPECT_TRUE(test::runMainUntil([&] { return ticks >= 3; }));
  EXPECT_TRUE(allOnMain);
}

// Stopping from inside a tick: a marker due after several more intervals proves no tick followed.
struct StopCase {
  const char* name;
  void (*stop)(DispatchTimer&);
};

class DispatchTimerStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(DispatchTimerStopTest, NoTickRunsAfterStoppingOnItsOwnQueue) {
  // Declared before the start so the closure can reach its own timer by reference. No tick can see
  // it still empty, since the main queue runs nothing until the drain below, after the assignment.
  DispatchTimer timer;
  int ticks = 0;
  timer = DispatchTimer::start(
      DispatchQueue::main(), kInterval,
      [&] {
        // Tests for exactly 3, so the stop happens once, from within the third tick. A tick that
        // followed would raise the count to 4 and fail the last check instead of stopping the
        // timer again.
        if (++ticks == 3) {
          GetParam().stop(timer);
        }
      },
      0ms);
  ASSERT_TRUE(test::runMainUntil([&] { return ticks >= 3; }));
  EXPECT_FALSE(timer.isActive());
  bool marker = false;
  DispatchQueue::main().asyncAfter(kInterval * 5, [&] { marker = true; });
  ASSERT_TRUE(test::runMainUntil([&] { return marker; }));
  EXPECT_EQ(ticks, 3);
}

// Both ways end the timer while its own tick is on the stack: one through `cancel()`, the other by
// assigning an empty timer over the handle.
INSTANTIATE_TEST_SUITE_P(DispatchTimer, DispatchTimerStopTest,
                         ::testing::Values(StopCase{"Cancel", [](DispatchTimer& timer) { timer.cancel(); }},
                                           StopCase{"Reassign",
                                                    [](DispatchTimer& timer) { timer = DispatchTimer(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatchTimerTest, CancelFromAnotherThreadStopsTicksOnASerialQueue) {
  auto queue = DispatchQueue::serial("app.kelmora.test.timer");
  std::atomic<int> ticks{0};
  // Held in an optional so that `reset()` destroys the timer on this thread with no explicit
  // cancel. The ticks run off this thread, hence the atomic counter.
  std::optional<DispatchTimer> timer = DispatchTimer::start(queue, kInterval, [&] { ++ticks; });
  ASSERT_TRUE(test::runMainUntil([&] { return ticks.load() >= 2; }));
  timer.reset();
  test::flush(queue);  // a tick that was running when the timer was dropped has finished now
  // Read only after the flush: a tick still in progress could otherwise add one after the read,
  // and the last comparison would fail although no new tick had begun.
  const int atCancel = ticks.load();
  std::atomic<bool> marker{false};
  queue.asyncAfter(kInterval * 5, [&] { marker = true; });
  ASSERT_TRUE(test::runMainUntil([&] { return marker.load(); }));
  EXPECT_EQ(ticks.load(), atCancel);
}

}  // namespace
}  // namespace kelmora
