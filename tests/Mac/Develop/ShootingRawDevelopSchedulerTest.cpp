// Guards the RAW render gate: renders never overlap, equal keys render once, order and pre-emption
// follow the viewer's needs, and no caller is left without its image or stuck: a creator that gives up
// hands the work to a joiner, and a cancelled caller that is held back returns without a wake-up.
#include "Mac/Develop/ShootingRawDevelopScheduler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace kelmora {
namespace {

using P = ShootingRawDevelopPriority;
using namespace std::chrono_literals;

// Each call builds a new bitmap, so a test that compares images must keep one and return that.
ImageBitmapRef pixel() {
  const std::vector<std::uint8_t> rgba = {1, 2, 3, 255};
  return *ImageBitmap::fromStraightRGBA(1, 1, rgba);
}

// The photo is named after the key, "k" giving "photo-k", which lets a test recognise its own work
// in the trace lines. The generation is 1 unless a test changes it.
ShootingRawDevelopScheduleRequest request(const std::string& key, P priority, bool preview = true,
                                          std::function<bool()> cancelled = {}) {
  return {"photo-" + key, 1, 0, key, priority, preview, std::move(cancelled)};
}

// A render that holds the slot until opened.
struct Gate {
  std::promise<void> release;
  // Initialised after the promise it comes from, so the two members must stay in this order.
  std::shared_future<void> opened = release.get_future().share();
  std::atomic<bool> entered{false};
  // Both a test and a timed-out eventually() may open the same gate, and a second set_value would
  // throw, hence the check.
  void open() {
    if (opened.wait_for(0s) != std::future_status::ready) release.set_value();
  }
  // The returned function keeps a pointer to this gate, so the gate must outlive the render.
  ShootingRawDevelopScheduler::Execute execute(ImageBitmapRef image = pixel()) {
    return [this, image] {
      entered = true;
      opened.wait();
      return image;
    };
  }
};

// Each test has its own scheduler and demand rather than the shared ones. The demand is declared
// first because the scheduler is constructed from it. Tests usually fill the slot with occupy(),
// queue callers on other threads, wait through eventually() until the scheduler's counters show
// them, and only then open the gate, so the queue's content is known when the slot falls free.
class ShootingRawDevelopSchedulerTest : public ::testing::Test {
 protected:
  ShootingViewerInteractiveDemand demand;
  ShootingRawDevelopScheduler scheduler{demand};
  std::vector<Gate*> gates;

  // Bounded wait for another thread's state change. On a timeout every gate opens and all waiting
  // work is cancelled, so the test fails instead of hanging on its own callers.
  bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) {
        // A future from std::async blocks in its destructor until its caller returns. A failing
        // ASSERT would therefore hang unless the running render, the work held back by demand and
        // the queued work are all let go first.
        for (Gate* gate : gates) gate->open();
        demand.setFitActive(false);
        demand.setNativeActive(false);
        scheduler.resetForTests();
        return false;
      }
      std::this_thread::yield();
    }
    return true;
  }

  // Holds the slot with a render of key "busy" until the gate opens.
  std::future<ShootingRawDevelopScheduler::Result> occupy(Gate& gate, P priority = P::interactiveNative) {
    gates.push_back(&gate);
    // The priority is copied because the new thread may read it after this function has returned,
    // while gate refers to the caller's object.
    auto f = std::async(std::launch::async,
                        [&, priority] { return scheduler.run(request("busy", priority), gate.execute()); });
    // Returning only once the render has begun means that whatever is queued next has to wait
    // behind it.
    EXPECT_TRUE(eventually([&] { return gate.entered.load(); }));
    return f;
  }
};

TEST_F(ShootingRawDevelopSchedulerTest, EqualKeysRenderOnceAndShareTheImage) {
  Gate busy;
  auto blocker = occupy(busy);
  std::atomic<int> renders{0};
  const ImageBitmapRef image = pixel();
  auto render = [&] {
    ++renders;
    return image;
  };
  auto first = std::async(std::launch::async,
                          [&] { return scheduler.run(request("k", P::interactiveNative), render); });
  // The first caller must be queued before the second starts, so that it is certain which one
  // creates the work and which one joins it.
  ASSERT_TRUE(eventually([&] { return scheduler.debugQueuedCount() == 1; }));
  auto second = std::async(std::launch::async,
                           [&] { return scheduler.run(request("k", P::interactiveNative), render); });
  // A joiner adds interest to the existing work, so this count shows its arrival.
  ASSERT_TRUE(eventually([&] { return scheduler.debugInterestCount("k") == 2; }));
  busy.open();
  const auto a = first.get();
  const auto b = second.get();
  blocker.get();
  EXPECT_EQ(renders.load(), 1);
  EXPECT_EQ(a.image, image);
  EXPECT_EQ(b.image, image);
  EXPECT_EQ(b.metrics.workID, a.metrics.workID);
  // The joiner reports the creator's work ID but no render time of its own.
  EXPECT_EQ(b.metrics.cirawMs, 0);
  EXPECT_EQ(b.metrics.resultPixels, "1x1");
}

TEST_F(ShootingRawDevelopSchedulerTest, WaitingWorkStartsNewestFirstAndNeverOverlaps) {
  Gate busy;
  auto blocker = occupy(busy, P::interactiveFit);
  std::mutex mutex;
  std::vector<std::string> started;
  std::atomic<int> running{0};
  std::atomic<int> overlap{0};
  auto renderAs = [&](const std::string& name) {
    return [&, name] {
      // The counter is above 1 only if another render has entered and not yet left, which is an
      // overlap.
      if (++running > 1) ++overlap;
      {
        std::lock_guard lock(mutex);
        started.push_back(name);
      }
      --running;
      return pixel();
    };
  };
  std::vector<std::future<ShootingRawDevelopScheduler::Result>> callers;
  for (const std::string name : {"A", "B", "C"}) {
    callers.push_back(std::async(std::launch::async, [&, name] {
      return scheduler.run(request(name, P::background), renderAs(name));
    }));
    // Waiting for a count of 1, 2 and then 3 fixes the queue order as A, B, C. Threads started
    // together could enqueue in any order.
    ASSERT_TRUE(eventually([&] { return scheduler.debugQueuedCount() == static_cast<int>(callers.size()); }));
  }
  // Three background items are waiting, yet only the lane of the running fit render counts as
  // occupied.
  EXPECT_EQ(scheduler.debugOccupiedLanes(), std::set{ShootingRawDevelopSchedulerLane::fit});
  busy.open();
  for (auto& c : callers) EXPECT_TRUE(c.get().image);
  blocker.get();
  // Every caller has returned by now, so the list can be read without the mutex.
  EXPECT_EQ(started, (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(overlap.load(), 0);
}

TEST_F(ShootingRawDevelopSchedulerTest,
       InteractiveWorkClearsQueuedSpeculativeWorkButNotRunningOrInteractive) {
  Gate busy;
  auto blocker = occupy(busy, P::background);
  // The zoom first: enqueued after the speculative item, it would clear it away itself.
  auto zoom = std::async(std::launch::async,
                         [&] { return scheduler.run(request("z", P::interactiveNative), pixel); });
  ASSERT_TRUE(eventually([&] { return scheduler.debugQueuedCount() == 1; }));
  auto speculative = std::async(std::launch::async,
                                [&] { return scheduler.run(request("s", P::speculativeNative), pixel); });
  ASSERT_TRUE(eventually([&] { return scheduler.debugQueuedCount() == 2; }));
  auto fit = std::async(std::launch::async,
                        [&] { return scheduler.run(request("f", P::interactiveFit, false), pixel); });
  // The gate is still closed here, so the speculative caller was turned away when the fit request
  // was queued, not when the slot became free.
  const auto cleared = speculative.get();
  EXPECT_FALSE(cleared.image);
  EXPECT_EQ(cleared.metrics.cancelReason, "interactivePreempt");
  // The zoom and the fit request remain, so one interactive request does not clear another.
  ASSERT_TRUE(eventually([&] { return scheduler.debugInteractiveQueuedCount() == 2; }));
  busy.open();
  // The blocker has only background priority but was already running, and so it still delivers its
  // image.
  EXPECT_TRUE(blocker.get().image);
  EXPECT_TRUE(zoom.get().image);
  EXPECT_TRUE(fit.get().image);
}

TEST_F(ShootingRawDevelopSchedulerTest, FitDemandHoldsSpeculativeWorkUntilItClears) {
  demand.setFitActive(true);
  std::atomic<bool> rendered{false};
  auto held = std::async(std::launch::async, [&] {
    return scheduler.run(request("s", P::speculativeNative), [&] {
      rendered = true;
      return pixel();
    });
  });
  ASSERT_TRUE(eventually([&] { return scheduler.debugQueuedCount() == 1; }));
  // Nothing occupies the slot, so only the fit demand can be holding the work back. Clearing that
  // demand must be enough to start it.
  EXPECT_EQ(held.wait_for(150ms), std::future_status::timeout);
  EXPECT_FALSE(rendered.load());
  demand.setFitActive(false);
  EXPECT_TRUE(held.get().image);
}

TEST_F(ShootingRawDevelopSchedulerTest, ACallerCancelledWhileHeldBackReturnsWithoutAnyWake) {
  demand.setNativeActive(true);
  std::atomic<bool> cancelled{false};
  auto held = std::async(std::launch::async, [&] {
    return scheduler.run(request("bg", P::background, true, [&] { return cancelled.load(); }), pixel);
  });
  ASSERT_TRUE(eventually([&] { return scheduler.debugQueuedCount() == 1; }));
  cancelled = true;  // no broadcast follows: only a timed wait notices
  // The native demand stays active throughout, so the caller has to leave by its own cancellation
  // and not because it was allowed to run.
  ASSERT_EQ(held.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(held.get().metrics.cancelReason, "isCancelled");
  demand.setNativeActive(false);
}

TEST_F(ShootingRawDevelopSchedulerTest, ACancelledCreatorHandsItsWorkToAWaitingJoiner) {
  struct Case {
    const char* name;
    bool cancelBeforeSlot;
  };
  for (const Case c : {Case{"queued", true}, Case{"preRender", false}}) {
    SCOPED_TRACE(c.name);
    Gate busy;
    auto blocker = occupy(busy);
    std::atomic<bool> creatorCancelled{false};
    std::atomic<int> creatorRenders{0};
    const std::string key = std::string("k-") + c.name;
    // The creator gives up either while queued or right after it took the slot (seen in the trace,
    // which runs under the scheduler's lock, so it must not call back into the scheduler).
    scheduler.setTraceSink([&, c](const std::string& line) {
      // The sink sees the lines of all work, so the photo is matched as well. "photo-k-" fits both
      // cases' keys but not the blocker's "photo-busy".
      if (!c.cancelBeforeSlot && line.starts_with("RAW_SCHED_SLOT_ACQUIRED") &&
          line.find("photo=photo-k-") != std::string::npos) {
        creatorCancelled = true;
      }
    });
    auto creatorCancel = [&] { return creatorCancelled.load(); };
    auto creator = std::async(std::launch::async, [&] {
      return scheduler.run(request(key, P::interactiveNative, true, creatorCancel), [&] {
        ++creatorRenders;
        return pixel();
      });
    });
    ASSERT_TRUE(eventually([&] { return scheduler.debugQueuedCount() == 1; }));
    // The joiner returns a bitmap of its own, so the result shows whose render function ran.
    const ImageBitmapRef joinerImage = pixel();
    auto joiner = std::async(std::launch::async, [&] {
      return scheduler.run(request(key, P::interactiveNative), [&] { return joinerImage; });
    });
    ASSERT_TRUE(eventually([&] { return scheduler.debugInterestCount(key) == 2; }));
    if (c.cancelBeforeSlot) {
      creatorCancelled = true;
      // The creator returns while the blocker still holds the slot. Its work must stay queued for
      // the joiner.
      EXPECT_EQ(creator.get().metrics.cancelReason, "isCancelled");
    }
    busy.open();
    blocker.get();
    if (!c.cancelBeforeSlot) {
      // This creator gives up only after taking the slot, so waiting for it before busy.open()
      // would never end.
      EXPECT_EQ(creator.get().metrics.cancelReason, "preRenderCancel");
    }
    const auto joined = joiner.get();
    EXPECT_EQ(joined.image, joinerImage);
    EXPECT_EQ(creatorRenders.load(), 0);
  }
}

TEST_F(ShootingRawDevelopSchedulerTest, ALoneCallerCancelledBeforeRenderingNeverRuns) {
  std::atomic<bool> cancelled{false};
  std::atomic<bool> rendered{false};
  std::vector<std::string> lines;
  scheduler.setTraceSink([&](const std::string& line) {
    lines.push_back(line);
    // Cancelling on this line hits the moment between taking the slot and rendering. With no
    // joiner to take over, the work is dropped.
    if (line.starts_with("RAW_SCHED_SLOT_ACQUIRED")) cancelled = true;
  });
  auto cancel = [&] { return cancelled.load(); };
  const auto result = scheduler.run(request("k", P::interactiveFit, false, cancel), [&] {
    rendered = true;
    return pixel();
  });
  EXPECT_FALSE(result.image);
  EXPECT_EQ(result.metrics.cancelReason, "preRenderCancel");
  EXPECT_FALSE(rendered.load());
  // The slot must be given back even though nothing was rendered, or later work would wait
  // forever.
  EXPECT_FALSE(scheduler.debugIsSlotHeld());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "RAW_SCHED_ENQUEUE work=1 photo=photo-k priority=Fit lane=fit key=k gen=1");
  // The queue wait varies from run to run, so only the part of the line before its value is
  // compared.
  EXPECT_TRUE(lines[1].starts_with("RAW_SCHED_SLOT_ACQUIRED work=1 photo=photo-k queueWaitMs="));
  EXPECT_EQ(lines[2], "RAW_SCHED_STALE_RESULT work=1 reason=preRenderCancel");
}

TEST_F(ShootingRawDevelopSchedulerTest, PriorityRaisesAndStaleSelectionsTouchOnlyQueuedWork) {
  Gate busy;
  auto blocker = occupy(busy, P::interactiveNative);
  auto stale = std::async(std::launch::async, [&] {
    auto r = request("old", P::interactiveNative);
    r.photoID = "busy-photo";
    // Generation 1 is older than the 2 passed to the cancel call below, which makes this request
    // stale.
    r.generation = 1;
    return scheduler.run(r, pixel);
  });
  ASSERT_TRUE(eventually([&] { return scheduler.debugQueuedCount() == 1; }));
  // The three refusals are a priority equal to the present one, a lower one, and a key that has no
  // work.
  EXPECT_FALSE(scheduler.raisePriority("old", P::interactiveNative, true));
  EXPECT_FALSE(scheduler.raisePriority("old", P::background, true));
  EXPECT_FALSE(scheduler.raisePriority("missing", P::interactiveNative, true));
  // The call returns how many items it cancelled, and its reason text reaches the waiting caller's
  // metrics.
  EXPECT_EQ(scheduler.cancelQueuedForStaleSelection("busy-photo", 2, "selectionChanged"), 1);
  EXPECT_EQ(stale.get().metrics.cancelReason, "selectionChanged");
  EXPECT_TRUE(scheduler.debugIsSlotHeld());
  busy.open();
  EXPECT_TRUE(blocker.get().image);
}

}  // namespace
}  // namespace kelmora
