// Guards against asynchronous work that keeps its owner alive or touches it after it is gone.
#include "Platform/Dispatch/WeakAsync.hpp"

#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// Checks that work handed to weakAsync, weakAsyncAfter or bindWeak runs with its owner while that
// lives and is dropped afterwards. One scenario is repeated over a serial and the main queue, at
// once and delayed: submit picks the call by the parameter, then settle waits for the queue. The
// counter is atomic because the serial queue's work is not tied to the test's thread.
struct Owner {
  std::atomic<int> calls{0};
};

struct WeakCase {
  const char* name;
  bool mainQueue;
  bool delayed;
};

class WeakAsyncTest : public ::testing::TestWithParam<WeakCase> {
 protected:
  DispatchQueue queue() const {
    return GetParam().mainQueue ? DispatchQueue::main() : DispatchQueue::serial("app.kelmora.test.weak");
  }
  void submit(const DispatchQueue& queue, const std::shared_ptr<Owner>& owner) const {
    auto work = [](Owner& alive) { ++alive.calls; };
    if (GetParam().delayed) {
      weakAsyncAfter(queue, 2ms, owner, work);
    } else {
      weakAsync(queue, owner, work);
    }
  }
  // Waits until everything submitted to `queue` so far has run, including a delayed item.
  static void settle(const DispatchQueue& queue) {
    std::atomic<bool> marker{false};
    // This delay must stay longer than the 2 ms that submit uses; otherwise the marker could run
    // before a delayed item and the count be read too early.
    queue.asyncAfter(5ms, [&] { marker = true; });
    ASSERT_TRUE(test::runMainUntil([&] { return marker.load(); }));
  }
};

TEST_P(WeakAsyncTest, RunsWhileTheOwnerLivesAndNeverAfter) {
  auto queue = this->queue();
  auto alive = std::make_shared<Owner>();
  submit(queue, alive);
  settle(queue);
  EXPECT_EQ(alive->calls.load(), 1);

  auto gone = std::make_shared<Owner>();
  std::weak_ptr<Owner> watch = gone;
  submit(queue, gone);
  gone.reset();
  EXPECT_TRUE(watch.expired()) << "pending work must not keep its owner alive";
  settle(queue);
}

INSTANTIATE_TEST_SUITE_P(WeakAsync, WeakAsyncTest,
                         ::testing::Values(WeakCase{"Serial", false, false},
                                           WeakCase{"SerialAfter", false, true},
                                           WeakCase{"Main", true, false}, WeakCase{"MainAfter", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BindWeak, ForwardsArgumentsOnlyWhileTheOwnerLives) {
  auto owner = std::make_shared<std::string>("owner");
  std::string seen;
  auto callback =
      bindWeak(owner, [&](std::string& self, int value) { seen = self + ":" + std::to_string(value); });
  callback(4);
  EXPECT_EQ(seen, "owner:4");
  owner.reset();
  // With the owner gone the call does nothing: the text stays owner:4 instead of becoming owner:5.
  callback(5);
  EXPECT_EQ(seen, "owner:4");
}

}  // namespace
}  // namespace kelmora
