// Guards against queues that reorder or overlap work, run delayed work out of deadline order, deadlock
// on a sync instead of refusing it, or run work while the process exits and its static objects go.
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using Clock = DispatchQueue::Clock;

class DispatchQueueTest : public ::testing::Test {};

TEST_F(DispatchQueueTest, SerialQueueRunsItemsOneAtATimeInSubmissionOrderFromSeveralThreads) {
  constexpr int kProducers = 4;
  constexpr int kItemsEach = 500;
  auto queue = DispatchQueue::serial("app.kelmora.test.order");
  std::vector<std::pair<int, int>> seen;  // touched only on the queue
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};

  std::vector<std::thread> producers;
  for (int producer = 0; producer < kProducers; ++producer) {
    producers.emplace_back([&, producer] {
      for (int index = 0; index < kItemsEach; ++index) {
        queue.async([&, producer, index] {
          if (inside.fetch_add(1) != 0) {
            overlapped = true;
          }
          seen.emplace_back(producer, index);
          inside.fetch_sub(1);
        });
      }
    });
  }
  for (auto& producer : producers) {
    producer.join();
  }
  test::flush(queue);

  EXPECT_FALSE(overlapped);
  ASSERT_EQ(seen.size(), static_cast<size_t>(kProducers * kItemsEach));
  std::vector<int> next(kProducers, 0);
  for (auto [producer, index] : seen) {
    ASSERT_EQ(index, next[producer]) << "producer " << producer;
    ++next[producer];
  }
}

TEST_F(DispatchQueueTest, WorkSubmittedThroughADroppedHandleStillRuns) {
  std::atomic<bool> ran{false};
  DispatchQueue::serial("app.kelmora.test.dropped").async([&] { ran = true; });
  EXPECT_TRUE(test::runMainUntil([&] { return ran.load(); }));
}

// Delayed items are submitted out of order against one base time, with two sharing a deadline.
void expectDeadlineOrder(const DispatchQueue& queue) {
  std::mutex mutex;
  std::vector<std::string> order;
  std::vector<Clock::time_point> ranAt;
  const auto base = Clock::now() + 20ms;
  const std::vector<std::pair<Clock::duration, std::string>> items = {
      {30ms, "d"}, {0ms, "a1"}, {15ms, "c"}, {0ms, "a2"}, {5ms, "b"}};
  for (const auto& [offset, name] : items) {
    queue.asyncAt(base + offset, [&, name = name] {
      std::lock_guard lock(mutex);
      order.push_back(name);
      ranAt.push_back(Clock::now());
    });
  }
  ASSERT_TRUE(test::runMainUntil([&] {
    std::lock_guard lock(mutex);
    return order.size() == items.size();
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "b", "c", "d"}));
  EXPECT_GE(ranAt.front(), base) << "ran before its deadline";
}

TEST_F(DispatchQueueTest, AsyncAfterRunsInDeadlineOrderOnASerialQueue) {
  expectDeadlineOrder(DispatchQueue::serial("app.kelmora.test.deadlines"));
}

TEST_F(DispatchQueueTest, AsyncAfterRunsInDeadlineOrderOnTheMainQueue) {
  expectDeadlineOrder(DispatchQueue::main());
}

TEST_F(DispatchQueueTest, AnEarlierDeadlineSubmittedLaterStillRunsFirst) {
  auto queue = DispatchQueue::serial("app.kelmora.test.rearm");
  std::mutex mutex;
  std::vector<int> order;
  queue.asyncAfter(1h, [&] { order.push_back(3); });
  queue.asyncAfter(40ms, [&] {
    std::lock_guard lock(mutex);
    order.push_back(2);
  });
  queue.asyncAfter(10ms, [&] {
    std::lock_guard lock(mutex);
    order.push_back(1);
  });
  ASSERT_TRUE(test::runMainUntil([&] {
    std::lock_guard lock(mutex);
    return order.size() == 2;
  }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(DispatchQueueTest, SyncRunsAfterEarlierItemsAndReturnsTheResult) {
  auto queue = DispatchQueue::serial("app.kelmora.test.sync");
  std::vector<int> values;
  for (int index = 0; index < 50; ++index) {
    queue.async([&values, index] { values.push_back(index); });
  }
  const size_t seenBySync = queue.sync([&] { return values.size(); });
  EXPECT_EQ(seenBySync, 50u);
  EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
  EXPECT_FALSE(queue.isCurrent());
}

TEST_F(DispatchQueueTest, SyncPassesAnExceptionToTheCallerAndReleasesTheQueue) {
  auto queue = DispatchQueue::serial("app.kelmora.test.throw");
  EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
  EXPECT_EQ(queue.sync([] { return 7; }), 7);
  EXPECT_THROW(DispatchQueue::global().sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
}

TEST_F(DispatchQueueTest, AsyncOrRunHereRunsOnTheCallerOnlyWhileTheSerialQueueIsIdle) {
  auto queue = DispatchQueue::serial("app.kelmora.test.here");
  std::mutex lock;
  std::vector<std::string> order;
  auto note = [&](std::string what) {
    std::lock_guard held(lock);
    order.push_back(std::move(what));
  };
  auto seen = [&] {
    std::lock_guard held(lock);
    return order;
  };

  // Idle: at once, here, as the queue's item; what it submits waits for it and then runs.
  std::thread::id ranOn;
  bool wasCurrent = false;
  queue.asyncOrRunHere([&] {
    ranOn = std::this_thread::get_id();
    wasCurrent = queue.isCurrent();
    queue.async([&] { note("submitted inside"); });
    note("here");
  });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(wasCurrent);
  EXPECT_FALSE(queue.isCurrent());
  queue.sync([] {});
  EXPECT_EQ(seen(), (std::vector<std::string>{"here", "submitted inside"}));

  // Busy: behind the running item and before later ones, never on the caller.
  order.clear();
  std::binary_semaphore running(0), release(0);
  queue.async([&] {
    running.release();
    release.acquire();
    note("running");
  });
  running.acquire();
  queue.asyncOrRunHere([&] {
    note(std::this_thread::get_id() == ranOn ? "on the caller" : "queued");
    // From the queue itself it never runs inside the item that asks.
    queue.asyncOrRunHere([&] { note("asked from the queue"); });
    note("queued done");
  });
  queue.async([&] { note("later"); });
  EXPECT_TRUE(seen().empty());
  release.release();
  queue.sync([] {});  // the queued item has run, and put its own item behind this sync
  queue.sync([] {});
  EXPECT_EQ(seen(),
            (std::vector<std::string>{"running", "queued", "queued done", "later", "asked from the queue"}));
}

TEST_F(DispatchQueueTest, MainSyncFromAnotherThreadRunsOnTheMainThread) {
  const auto mainThread = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  bool wasMain = false;
  std::thread worker([&] {
    ranOn = DispatchQueue::main().sync([&] {
      wasMain = DispatchQueue::main().isCurrent();
      return std::this_thread::get_id();
    });
    done = true;
  });
  EXPECT_TRUE(test::runMainUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(ranOn, mainThread);
  EXPECT_TRUE(wasMain);
}

TEST_F(DispatchQueueTest, IsCurrentFollowsTheQueuesTheCallerRunsOn) {
  auto outer = DispatchQueue::serial("app.kelmora.test.outer");
  auto inner = DispatchQueue::serial("app.kelmora.test.inner");
  EXPECT_TRUE(DispatchQueue::main().isCurrent());
  EXPECT_FALSE(outer.isCurrent());
  const auto seen = outer.sync([&] {
    return inner.sync([&] { return std::vector<bool>{outer.isCurrent(), inner.isCurrent()}; });
  });
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
  std::atomic<int> onMain{-1};
  outer.async([&] { onMain = DispatchQueue::main().isCurrent() ? 1 : 0; });
  ASSERT_TRUE(test::runMainUntil([&] { return onMain.load() >= 0; }));
  EXPECT_EQ(onMain.load(), 0);
}

TEST_F(DispatchQueueTest, GlobalQueueRunsItemsAtTheSameTime) {
  // Shared, not on the stack: an item may still be leaving the lock when the test has seen both meet.
  struct Rendezvous {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    std::atomic<int> metPartner{0};
  };
  auto rendezvous = std::make_shared<Rendezvous>();
  for (int index = 0; index < 2; ++index) {
    DispatchQueue::global().async([rendezvous] {
      std::unique_lock lock(rendezvous->mutex);
      ++rendezvous->arrived;
      rendezvous->changed.notify_all();
      if (rendezvous->changed.wait_for(lock, test::kQueueTestTimeout,
                                       [&] { return rendezvous->arrived == 2; })) {
        ++rendezvous->metPartner;
      }
    });
  }
  EXPECT_TRUE(test::runMainUntil([&] { return rendezvous->metPartner.load() == 2; }));
}

// A sync onto a queue the caller already runs on must stop the process with a message, not hang.
struct SelfSyncCase {
  const char* name;
  void (*run)();
};

const SelfSyncCase kSelfSyncCases[] = {
    {"MainFromMainThread", [] { DispatchQueue::main().sync([] {}); }},
    {"SerialFromItself",
     [] {
       auto queue = DispatchQueue::serial("app.kelmora.test.self");
       queue.sync([&] { queue.sync([] {}); });
     }},
    {"SerialThroughAnotherQueue",
     [] {
       auto first = DispatchQueue::serial("app.kelmora.test.first");
       auto second = DispatchQueue::serial("app.kelmora.test.second");
       first.sync([&] { second.sync([&] { first.sync([] {}); }); });
     }},
    {"SerialFromItsOwnAsyncItem",
     [] {
       auto queue = DispatchQueue::serial("app.kelmora.test.async-self");
       queue.async([queue] { queue.sync([] {}); });
       MainQueue::runUntil([] { return false; }, test::kQueueTestTimeout);
     }},
};

class SelfSyncTest : public ::testing::TestWithParam<SelfSyncCase> {};

TEST_P(SelfSyncTest, IsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(GetParam().run(), "would deadlock");
}

INSTANTIATE_TEST_SUITE_P(DispatchQueue, SelfSyncTest, ::testing::ValuesIn(kSelfSyncCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Set by the destructor of a static object that exists before the pool starts.
std::atomic<bool> gStaticGone{false};
std::atomic<bool> gRunningItemDone{false};

struct ExitSentinel {
  ~ExitSentinel() {
    gStaticGone.store(true);
    // Give an item still running the chance to see that this object is gone before the process ends.
    while (!gRunningItemDone.load()) std::this_thread::yield();
  }
};

[[noreturn]] void exitWithWorkRunningAndQueued() {
  static ExitSentinel sentinel;  // constructed, so destroyed at exit, before the pool exists
  auto queue = DispatchQueue::serial("app.kelmora.test.exit");
  std::binary_semaphore started(0);
  queue.async([&] {
    started.release();
    while (!gStaticGone.load() && !DispatchQueue::processExiting()) std::this_thread::yield();
    if (gStaticGone.load()) _exit(3);  // ran on while the process destroyed its static objects
    gRunningItemDone.store(true);
  });
  queue.async([] { _exit(4); });  // queued behind the running item: never starts
  started.acquire();
  std::exit(0);
}

TEST(DispatchQueueExit, RunningItemsFinishAndQueuedItemsAreDroppedBeforeStaticsGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exitWithWorkRunningAndQueued(), ::testing::ExitedWithCode(0), "");
}

// The queue's only owner is its own second item, as a queue's owner is when it keeps itself alive for
// the work it queued; the first item runs until the process exits.
[[gnu::noinline]] void queueOwnedOnlyByItsItem(std::binary_semaphore& started) {
  auto queue = std::make_shared<DispatchQueue>(DispatchQueue::serial("app.kelmora.test.exit"));
  queue->async([&started] {
    started.release();
    while (!DispatchQueue::processExiting()) std::this_thread::yield();
  });
  queue->async([queue] {});
}

[[noreturn]] void exitWithAQueuedItemThatOwnsItsQueue() {
  std::binary_semaphore started(0);
  queueOwnedOnlyByItsItem(started);
  started.acquire();
  std::exit(0);
}

// Dropped at exit, the second item and its queue still belong to the process: left as a cycle nothing
// reaches, the leak check of the sanitizer build reports them (and ends the process with an error).
TEST(DispatchQueueExit, AQueuedItemDroppedAtExitIsKeptWithTheQueueItOwns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exitWithAQueuedItemThatOwnsItsQueue(), ::testing::ExitedWithCode(0), "");
}

// Set when a pool thread runs its thread-local destructors. Libraries (OpenSSL, the codecs) free
// per-thread state that way; doing it while exit unloads those libraries corrupted the heap.
std::atomic<bool> gThreadLocalGone{false};

struct ThreadLocalSentinel {
  ~ThreadLocalSentinel() { gThreadLocalGone.store(true); }
};

struct LateExitCheck {
  ~LateExitCheck() {
    // Destroyed after the pool has stopped: a pool thread that ended by now would have run its
    // thread-local destructors alongside the rest of exit.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) {
      if (gThreadLocalGone.load()) _exit(5);
      std::this_thread::yield();
    }
  }
};

[[noreturn]] void exitAfterAPoolThreadMadeThreadLocalState() {
  static LateExitCheck check;  // exists before the pool, so it is destroyed after the pool stops
  std::binary_semaphore ran(0);
  DispatchQueue::global().async([&] {
    thread_local ThreadLocalSentinel sentinel;
    (void)&sentinel;
    ran.release();
  });
  ran.acquire();
  std::exit(0);
}

TEST(DispatchQueueExit, PoolThreadsDoNotRunTheirThreadLocalDestructorsDuringExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exitAfterAPoolThreadMadeThreadLocalState(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kelmora
