// Guards the order and the bound of a connection's file answers: an answer that overtakes an earlier
// file's (the phone pairs answers with files in order), a refusal sent while an earlier file still syncs,
// a reader that piles up unbounded open files, or one that waits for work that can only run on the pool it
// blocks.

#include "Mac/Receiver/TransferAnswerQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/Dispatch/TestGate.hpp"

namespace kelmora {
namespace {

using test::TestGate;

// The deliveries in the order they ran, and the most answers ever waiting.
struct Deliveries {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> names;

  TransferAnswerQueue::Delivery of(std::string name) {
    return [this, name = std::move(name)] {
      std::lock_guard lock(mutex);
      names.push_back(name);
      changed.notify_all();
    };
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, test::kQueueTestTimeout, [&] { return names.size() >= count; });
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return names;
  }
};

TEST(TransferAnswerQueue, AnswersLeaveInTheOrderAddedAndARefusalWaitsForTheSyncBeforeIt) {
  auto queue = TransferAnswerQueue::make("app.kelmora.test.answers", 8);
  Deliveries delivered;
  TestGate firstSync;
  queue->add([&] {
    firstSync.pass();
    return delivered.of("first");
  });
  queue->add([&] { return delivered.of("second"); });
  queue->addReady(delivered.of("refused"));
  queue->add([&] { return delivered.of("third"); });
  ASSERT_TRUE(firstSync.waitArrived());
  EXPECT_TRUE(delivered.snapshot().empty()) << "nothing may overtake the file that syncs";
  EXPECT_EQ(queue->waiting(), 4u);

  firstSync.open();
  ASSERT_TRUE(delivered.waitFor(4));
  EXPECT_EQ(delivered.snapshot(), (std::vector<std::string>{"first", "second", "refused", "third"}));
  EXPECT_TRUE(test::runMainUntil([&] { return queue->waiting() == 0; }));

  queue->addReady(delivered.of("alone"));
  EXPECT_EQ(delivered.snapshot().back(), "alone") << "with nothing before it a refusal goes at once";
}

// Limit 2: the first sync holds the queue, the second waits behind it. The reader that adds a third runs
// the second itself, then waits for the first (running, so it will end) and only then adds its own.
TEST(TransferAnswerQueue, AReaderAtTheLimitRunsQueuedSyncsItselfThenWaitsForTheOneInFlight) {
  auto queue = TransferAnswerQueue::make("app.kelmora.test.answers", 2);
  Deliveries delivered;
  TestGate firstSync;
  TestGate secondSync;
  std::atomic<std::size_t> mostWaiting = 0;
  auto noteWaiting = [&] {
    std::size_t now = queue->waiting();
    std::size_t seen = mostWaiting.load();
    while (now > seen && !mostWaiting.compare_exchange_weak(seen, now)) {
    }
  };
  std::thread::id secondRanOn;
  std::atomic<bool> secondDone = false;
  queue->add([&] {
    noteWaiting();
    firstSync.pass();
    return delivered.of("first");
  });
  ASSERT_TRUE(firstSync.waitArrived());
  queue->add([&] {
    secondRanOn = std::this_thread::get_id();
    noteWaiting();
    secondSync.pass();
    secondDone = true;
    return delivered.of("second");
  });

  std::atomic<bool> thirdAdded = false;
  std::thread::id readerID;
  std::thread reader([&] {
    readerID = std::this_thread::get_id();
    queue->add([&] {
      noteWaiting();
      return delivered.of("third");
    });
    thirdAdded = true;
  });
  ASSERT_TRUE(secondSync.waitArrived());
  secondSync.open();
  ASSERT_TRUE(test::runMainUntil([&] { return secondDone.load(); }));
  // The second is done but may not be answered before the first: the reader still has no room.
  EXPECT_FALSE(thirdAdded.load());
  EXPECT_EQ(queue->waiting(), 2u);
  EXPECT_TRUE(delivered.snapshot().empty());

  firstSync.open();
  reader.join();
  EXPECT_TRUE(thirdAdded.load());
  EXPECT_EQ(secondRanOn, readerID) << "the waiting reader ran the queued sync itself";
  ASSERT_TRUE(delivered.waitFor(3));
  EXPECT_EQ(delivered.snapshot(), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_LE(mostWaiting.load(), 2u);
}

// The connection closed and the session let go of its queue while a file still syncs: the sync ends and
// its answer is delivered once, never dropped half-way or run twice.
TEST(TransferAnswerQueue, WorkStillPendingWhenItsOwnerLetsGoRunsAndDeliversOnce) {
  Deliveries delivered;
  TestGate sync;
  std::atomic<int> runs = 0;
  {
    auto queue = TransferAnswerQueue::make("app.kelmora.test.answers");
    for (int i = 0; i < 3; ++i) {
      queue->add([&, i] {
        ++runs;
        if (i == 0) sync.pass();
        return delivered.of(std::to_string(i));
      });
    }
    ASSERT_TRUE(sync.waitArrived());
  }
  sync.open();
  ASSERT_TRUE(delivered.waitFor(3));
  EXPECT_EQ(delivered.snapshot(), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(runs.load(), 3);
}

// Held work runs only once released (no thread sits in it before), what follows waits behind it, a
// release after the work ran does nothing, and a reader at the held limit runs held work itself.
TEST(TransferAnswerQueue, HeldWorkRunsOnceReleasedOrByAReaderThatNeedsRoom) {
  auto queue = TransferAnswerQueue::make("app.kelmora.test.answers", 8);
  Deliveries delivered;
  std::atomic<int> runs{0};
  auto release = queue->addHeld(
      [&] {
        ++runs;
        return delivered.of("held");
      },
      3);
  queue->addReady(delivered.of("refused"));
  EXPECT_EQ(runs.load(), 0);
  EXPECT_TRUE(delivered.snapshot().empty());
  release();
  ASSERT_TRUE(delivered.waitFor(2));
  release();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(delivered.snapshot(), (std::vector<std::string>{"held", "refused"}));

  // Never released: the third add at a held limit of two runs the oldest itself to make room.
  std::vector<std::function<void()>> releases;
  for (const char* name : {"a", "b", "c"}) {
    releases.push_back(queue->addHeld([&, name] { return delivered.of(name); }, 2));
  }
  ASSERT_TRUE(delivered.waitFor(3));
  EXPECT_EQ(delivered.snapshot().back(), "a");
  for (auto& r : releases) r();
  ASSERT_TRUE(delivered.waitFor(5));
  EXPECT_EQ(delivered.snapshot(), (std::vector<std::string>{"held", "refused", "a", "b", "c"}));
}

}  // namespace
}  // namespace kelmora
