// Guards against a cancelled work item running anyway, or its closure being freed while it runs.
#include "Platform/Dispatch/DispatchWorkItem.hpp"

#include <atomic>
#include <memory>
#include <semaphore>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

struct CancelCase {
  const char* name;
  bool mainQueue;
  bool delayed;
};

class CancelledWorkItemTest : public ::testing::TestWithParam<CancelCase> {
 protected:
};

// The queue is held busy (or the item delayed) so the cancel surely comes before the item could start.
TEST_P(CancelledWorkItemTest, NeverRuns) {
  const auto& param = GetParam();
  auto queue = param.mainQueue ? DispatchQueue::main() : DispatchQueue::serial("app.kelmora.test.cancel");
  std::binary_semaphore gate(0);
  // Only the serial queue needs the gate. The main queue runs its items when this thread drains
  // it, which first happens after the cancel.
  if (!param.mainQueue) {
    queue.async([&] { gate.acquire(); });
  }
  std::atomic<bool> ran{false};
  DispatchWorkItem item([&] { ran = true; });
  std::atomic<bool> after{false};
  if (param.delayed) {
    queue.asyncAfter(5ms, item);
    // Due 5 ms after the item on the same queue, so once `after` is set the item's turn has passed
    // and `ran` can be judged.
    queue.asyncAfter(10ms, [&] { after = true; });
  } else {
    queue.async(item);
    queue.async([&] { after = true; });
  }
  // Has to come before the gate opens; in the other order the serial queue could start the item
  // before it is cancelled.
  item.cancel();
  gate.release();
  ASSERT_TRUE(test::runMainUntil([&] { return after.load(); }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(item.isCancelled());
}

INSTANTIATE_TEST_SUITE_P(DispatchWorkItem, CancelledWorkItemTest,
                         ::testing::Values(CancelCase{"SerialAsync", false, false},
                                           CancelCase{"SerialAsyncAfter", false, true},
                                           CancelCase{"MainAsync", true, false},
                                           CancelCase{"MainAsyncAfter", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DispatchWorkItem, CancelReleasesTheClosureAtOnceUnlessItIsRunning) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  // The capture takes over the only strong reference, so `watch` expires exactly when the closure
  // is freed. `idle` itself is still in scope at the check, which leaves the cancel as the only
  // cause.
  DispatchWorkItem idle([held = std::move(held)] {});
  idle.cancel();
  EXPECT_TRUE(watch.expired());

  auto captured = std::make_shared<int>(2);
  std::weak_ptr<int> watchRunning = captured;
  // Starts empty so the closure can refer to `self`, then receives the real item by assignment.
  DispatchWorkItem self;
  bool aliveAfterSelfCancel = false;
  self = DispatchWorkItem([&, captured = std::move(captured)] {
    self.cancel();
    // Reads a capture after the cancel, so the closure must still exist at this point. The weak
    // pointer is tested first, and `*captured` is read only if the value is still alive.
    aliveAfterSelfCancel = !watchRunning.expired() && *captured == 2;
  });
  self.perform();
  EXPECT_TRUE(aliveAfterSelfCancel);
  // `self` is still in scope, so the closure has to be released by the time `perform()` returns,
  // not by the item's destructor.
  EXPECT_TRUE(watchRunning.expired());
}

TEST(DispatchWorkItem, PerformRunsUntilCancelledAndAnEmptyItemDoesNothing) {
  int runs = 0;
  DispatchWorkItem item([&] { ++runs; });
  // Performing does not use the item up: two calls count 2, and the third, after the cancel, adds
  // nothing.
  item.perform();
  item.perform();
  item.cancel();
  item.perform();
  EXPECT_EQ(runs, 2);

  DispatchWorkItem empty;
  empty.perform();
  // Cancelling an item that holds no closure leaves no mark, so `isCancelled()` stays false.
  empty.cancel();
  EXPECT_FALSE(empty);
  EXPECT_FALSE(empty.isCancelled());
}

}  // namespace
}  // namespace kelmora
