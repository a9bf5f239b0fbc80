// Guards against background work that a test cannot see (an item running or queued off the main queue,
// a job on a thread of its own), a delayed item counted before its deadline, and clock helpers that move
// a test clock while a real thread still works or step past a timer whose outcome depends on that work.
#include "Platform/Dispatch/BackgroundWork.hpp"

#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/Dispatch/TestGate.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundWorkTest, ItemsCountUntilTheyReturnAndDelayedOnesOnlyOnceDue) {
  const DispatchQueue queue = DispatchQueue::serial("test.background-work");
  test::TestGate gate;
  bool landed = false;
  queue.async([&] {
    gate.pass();
    DispatchQueue::main().async([&] { landed = true; });
  });
  ASSERT_TRUE(gate.waitArrived());
  EXPECT_GE(BackgroundWork::inFlight(), 1);
  EXPECT_FALSE(test::backgroundDrained());
  gate.open();
  ASSERT_TRUE(test::runMainUntil([] { return test::backgroundDrained(); }));
  EXPECT_TRUE(landed) << "drained before the item's result ran on the main queue";

  queue.asyncAfter(1h, [] {});
  EXPECT_TRUE(test::runMainUntil([] { return test::backgroundDrained(); })) << "a delayed item counted early";
}

TEST(BackgroundWorkTest, AJobCountsWhileItLivesAndAMoveHandsTheCountOn) {
  std::optional<BackgroundWork::Job> job(std::in_place);
  EXPECT_FALSE(test::backgroundDrained());
  BackgroundWork::Job moved = std::move(*job);
  job.reset();
  EXPECT_FALSE(test::backgroundDrained()) << "the moved-from job ended the count";
  moved = BackgroundWork::Job();  // the old count ends, the new one begins
  EXPECT_FALSE(test::backgroundDrained());
  { BackgroundWork::Job last = std::move(moved); }
  EXPECT_TRUE(test::runMainUntil([] { return test::backgroundDrained(); }));
}

// The old way, a clock moved at every look, fired the timer before the held work came back.
TEST(BackgroundWorkTest, TheClockWaitsForWorkInFlightAndStopsAtTheTimerItDecides) {
  MainQueueTestClock clock;
  const auto start = clock.now();
  const DispatchQueue queue = DispatchQueue::serial("test.background-work");
  test::TestGate gate;
  bool landed = false;
  std::optional<bool> landedWhenFired;
  queue.async([&] {
    gate.pass();
    DispatchQueue::main().async([&] { landed = true; });
  });
  DispatchQueue::main().asyncAfter(50ms, [&] { landedWhenFired = landed; });
  int looks = 0;
  ASSERT_TRUE(test::runMainUntil(clock, [&] {
    if (++looks == 10) gate.open();  // held through nine looks
    return landedWhenFired.has_value();
  }));
  EXPECT_TRUE(*landedWhenFired) << "the clock moved while the work ran";
  EXPECT_EQ(clock.now() - start, 50ms) << "a step went past the timer's deadline";
}

// A timer that starts work and a later one that reads its result never share a step.
TEST(BackgroundWorkTest, WorkATimerStartsLandsBeforeTheNextTimer) {
  MainQueueTestClock clock;
  const auto start = clock.now();
  const DispatchQueue queue = DispatchQueue::serial("test.background-work");
  test::TestGate gate;
  bool landed = false;
  std::optional<bool> landedAtSecond;
  DispatchQueue::main().asyncAfter(10ms, [&] {
    queue.async([&] {
      gate.pass();
      DispatchQueue::main().async([&] { landed = true; });
    });
  });
  DispatchQueue::main().asyncAfter(15ms, [&] { landedAtSecond = landed; });
  int looks = 0;
  ASSERT_TRUE(test::advanceMainClock(clock, 30ms, [&] {
    if (gate.arrived() == 1 && ++looks == 5) gate.open();
  }));
  ASSERT_TRUE(landedAtSecond);
  EXPECT_TRUE(*landedAtSecond);
  EXPECT_EQ(clock.now() - start, 30ms);
}

}  // namespace
}  // namespace kelmora
