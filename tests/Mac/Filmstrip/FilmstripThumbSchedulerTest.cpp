// Guards against a thumbnail scheduler that runs more than two decodes at once, loses or duplicates a
// queued photo, starts new work after a reset while old decodes still run, or hands results over off
// the main thread.
#include "Mac/Filmstrip/FilmstripThumbScheduler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora {
namespace {

// Decodes that wait until the test lets them end, counting how many run at once.
class HeldDecodes {
 public:
  // Blocks the calling thread until release(id), so the scheduler has to call it off the thread
  // that drives the main queue. The empty result is enough, because the tests check order and
  // counts, not pictures.
  std::optional<ShootingDisplayImage> decode(const std::string& id) {
    std::unique_lock lock(mutex_);
    started_.push_back(id);
    // The increment comes first so that the new decode counts itself: with one already running,
    // this records 2.
    maxRunning_ = std::max(maxRunning_, ++running_);
    changed_.notify_all();
    // The wait gives up the mutex, which lets a second decode enter and be counted. Released ids
    // stay in the set, so a release that comes before its decode is not lost.
    changed_.wait(lock, [&] { return released_.contains(id); });
    --running_;
    changed_.notify_all();
    return std::nullopt;
  }
  void release(const std::string& id) {
    std::lock_guard lock(mutex_);
    released_.insert(id);
    changed_.notify_all();
  }
  std::vector<std::string> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int maxRunning() {
    std::lock_guard lock(mutex_);
    return maxRunning_;
  }
  // Lets the decodes started so far end and waits until they have left decode(), since their
  // threads still use this object's mutex and condition variable. A test that stops at a failed
  // ASSERT gets here with decodes still held.
  ~HeldDecodes() {
    std::unique_lock lock(mutex_);
    for (const auto& id : started_) released_.insert(id);
    changed_.notify_all();
    changed_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  std::set<std::string> released_;
  int running_ = 0;
  int maxRunning_ = 0;
};

class FilmstripThumbSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both callbacks capture the fixture. The delivered list has no lock and relies on results
    // arriving on the main queue, which the second callback checks.
    scheduler = FilmstripThumbScheduler::make(
        [this](const std::string& id, const std::filesystem::path&,
               const std::optional<std::filesystem::path>&, bool,
               std::int64_t) { return decodes.decode(id); },
        [this](const std::string& id, const std::optional<ShootingDisplayImage>&, std::int64_t generation) {
          EXPECT_TRUE(DispatchQueue::main().isCurrent());
          delivered.emplace_back(id, generation);
        });
  }
  void queue(const std::string& id, bool urgent = false, std::int64_t generation = 1) {
    scheduler->enqueue(id, {"/nowhere/" + id, std::nullopt, generation, false}, urgent);
  }
  // Counts all starts so far, ended decodes included: after two starts and one end, n = 3 waits
  // for the next one.
  bool startedCount(std::size_t n) {
    return test::runMainUntil([&] { return decodes.started().size() >= n; });
  }
  // Waits for one more delivery of any photo, so the other decodes must still be held for it to
  // mean this one. The ASSERT leaves only this helper, not the calling test.
  void finish(const std::string& id) {
    const std::size_t before = delivered.size();
    decodes.release(id);
    ASSERT_TRUE(test::runMainUntil([&] { return delivered.size() > before; }));
  }

  // Members are destroyed in reverse order: the fixture lets go of the scheduler before the
  // destructor here waits for running decodes.
  HeldDecodes decodes;
  std::vector<std::pair<std::string, std::int64_t>> delivered;
  std::shared_ptr<FilmstripThumbScheduler> scheduler;
};

TEST_F(FilmstripThumbSchedulerTest, RunsTwoDecodesAtOnceAndStartsTheThirdWhenOneEnds) {
  queue("a");
  queue("b");
  queue("c");
  ASSERT_TRUE(startedCount(2));
  const auto first = decodes.started();
  // Compared as sets because the two decodes may record themselves in either order.
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(scheduler->active(), 2);
  EXPECT_EQ(scheduler->queued(), std::vector<std::string>{"c"});
  EXPECT_EQ(scheduler->inFlight(), (std::set<std::string>{"a", "b"}));

  finish("b");
  // The delivery of b does not prove that c has entered decode() yet, hence the separate wait.
  ASSERT_TRUE(startedCount(3));
  EXPECT_EQ(decodes.started().back(), "c");
  EXPECT_FALSE(scheduler->isInFlight("b"));
  finish("a");
  finish("c");
  EXPECT_EQ(scheduler->active(), 0);
  EXPECT_EQ(decodes.maxRunning(), 2);
  EXPECT_EQ(delivered.size(), 3u);
}

TEST_F(FilmstripThumbSchedulerTest, QueueingMovesAQueuedPhotoAndLeavesARunningOneAlone) {
  queue("a");
  queue("b");
  // With both slots held by a and b, everything queued from here on stays queued and its order can
  // be checked.
  ASSERT_TRUE(startedCount(2));
  queue("c");
  queue("d");
  queue("e");
  queue("c");  // to the end
  EXPECT_EQ(scheduler->queued(), (std::vector<std::string>{"d", "e", "c"}));
  // Urgent moves a queued photo to the front: d, e, c becomes e, d, c.
  queue("e", /*urgent=*/true);
  EXPECT_EQ(scheduler->queued(), (std::vector<std::string>{"e", "d", "c"}));
  // A running photo is refused, even as urgent.
  EXPECT_FALSE(scheduler->enqueue("a", {"/nowhere/a", std::nullopt, 1, false}, true));
  // Promoting c gives c, e, d. Repeating it changes nothing, and an id that is not queued is not
  // added.
  scheduler->promote("c");
  scheduler->promote("c");
  scheduler->promote("zz");
  EXPECT_EQ(scheduler->queued(), (std::vector<std::string>{"c", "e", "d"}));
  scheduler->prioritize({"d", "x"});
  EXPECT_EQ(scheduler->queued(), (std::vector<std::string>{"d", "c", "e"}));
  // Returns the dropped ids in queue order. The running a is not put back into the queue by being
  // named.
  EXPECT_EQ(scheduler->retainOnly({"e", "a"}), (std::vector<std::string>{"d", "c"}));
  EXPECT_EQ(scheduler->queued(), std::vector<std::string>{"e"});
}

TEST_F(FilmstripThumbSchedulerTest, ResetKeepsCountingRunningDecodesUntilTheyEnd) {
  queue("a");
  queue("b");
  ASSERT_TRUE(startedCount(2));
  queue("c");
  scheduler->reset();
  EXPECT_TRUE(scheduler->queued().empty());
  EXPECT_TRUE(scheduler->inFlight().empty());
  // The held decodes still occupy both slots, although the reset has forgotten their ids.
  EXPECT_EQ(scheduler->active(), 2);

  queue("d", false, 2);
  // Both queues are run first so that a d started too early would have had its chance to be
  // recorded.
  test::flush(DispatchQueue::global());
  MainQueue::runUntilIdle();
  EXPECT_EQ(decodes.started().size(), 2u) << "a third decode started while two still ran";
  // Decodes from before the reset still deliver, with their old generation 1, and free a slot as
  // they end.
  finish("a");
  ASSERT_TRUE(startedCount(3));
  EXPECT_EQ(decodes.started().back(), "d");
  finish("b");
  finish("d");
  EXPECT_EQ(delivered.back(), (std::pair<std::string, std::int64_t>{"d", 2}));
  EXPECT_EQ(decodes.maxRunning(), 2);
}

TEST_F(FilmstripThumbSchedulerTest, AResultArrivingAfterTheSchedulerWentStillReachesTheMainQueue) {
  queue("a");
  ASSERT_TRUE(startedCount(1));
  // This drops the fixture's shared_ptr while a is held; it is not the scheduler's own reset().
  scheduler.reset();
  finish("a");
  EXPECT_EQ(delivered.front().first, "a");
}

}  // namespace
}  // namespace kelmora
