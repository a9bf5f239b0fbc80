// Guards the stall episodes (start at the moment the work was due, the last stalled context reported at
// the end) and the change forwarding that turns a burst of announcements into one.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Shared/Shell/ChangeForwardCoalescer.hpp"
#include "Shared/Shell/MainThreadStallCoalescer.hpp"
#include "Shared/Shell/MainThreadStallProbeTiming.hpp"
#include "Shared/Shell/ShootingPlaybackObserverLedger.hpp"

namespace kelmora {
namespace {

using Stall = MainThreadStallCoalescer;

TEST(MainThreadStallCoalescerTest, CoalescesSamplesIntoEpisodes) {
  Stall coalescer(250);
  struct Step {
    std::int64_t delay;
    std::int64_t now;
    const char* context;
    Stall::Outcome expected;
  };
  // One coalescer takes the steps in order, so each row depends on those before it. The sample at
  // 1000 was 300 late, so the episode starts at 700 and the end at 2000 reports 1300. The samples
  // carry their own delay, the largest so far (400) and the running count. The end keeps "paint",
  // the context of the last stalled sample, and not "other".
  const std::vector<Step> steps{
      {100, 500, "scroll", Stall::None{}},
      {300, 1000, "decode", Stall::Begin{300, "decode", "IMG_1"}},
      {400, 1500, "layout", Stall::Sample{400, 400, 2, "layout", "IMG_1"}},
      {260, 1700, "paint", Stall::Sample{260, 400, 3, "paint", "IMG_1"}},
      {50, 2000, "other", Stall::End{1300, 400, 3, "paint", "IMG_1"}},
      {50, 2100, "other", Stall::None{}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(coalescer.ingest(steps[i].delay, steps[i].now, steps[i].context, "IMG_1"), steps[i].expected)
        << "step " << i;
  }
  EXPECT_FALSE(coalescer.isActive());
}

TEST(MainThreadStallCoalescerTest, ClampsTheThresholdAndFillsEmptyTexts) {
  // A threshold of 0 is raised to 1; otherwise a delay of 0, as in the next call, would already
  // count as a stall.
  Stall coalescer(0);
  EXPECT_EQ(coalescer.thresholdMs(), 1);
  EXPECT_EQ(coalescer.ingest(0, 10, "x", "y"), Stall::Outcome(Stall::None{}));
  // A delay exactly at the threshold begins an episode. It starts at 10 - 1 = 9, which lies after
  // the clock reading of 0 used for the end.
  EXPECT_EQ(coalescer.ingest(1, 10, "", ""), Stall::Outcome(Stall::Begin{1, "idle", "-"}));
  // A clock that went backwards ends the episode with 0, not a negative duration.
  EXPECT_EQ(coalescer.ingest(0, 0, "", ""), Stall::Outcome(Stall::End{0, 1, 1, "idle", "-"}));
  coalescer.ingest(5, 100, "ctx", "p");
  coalescer.reset();
  // Equality with a new object shows that reset drops the open episode with its texts and counts
  // but keeps the threshold of 1.
  EXPECT_EQ(coalescer, Stall(1));
}

TEST(MainThreadStallProbeTimingTest, ConvertsClockReadings) {
  const auto t = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
  // Parts of a millisecond are cut off, not rounded: 2999 microseconds give 2. A reading before
  // the due time gives 0 and no negative delay.
  EXPECT_EQ(MainThreadStallProbeTiming::delayMs(t, t + std::chrono::microseconds(2999)), 2);
  EXPECT_EQ(MainThreadStallProbeTiming::delayMs(t, t - std::chrono::milliseconds(5)), 0);
  // The input is in seconds: 12.3456 s is 12345.6 ms, cut to 12345.
  EXPECT_EQ(MainThreadStallProbeTiming::monotoneMs(12.3456), 12345);
  EXPECT_EQ(MainThreadStallProbeTiming::monotoneMs(0.0009), 0);
}

TEST(ChangeForwardCoalescerTest, OneForwardPerBurst) {
  ChangeForwardCoalescer coalescer;
  // A true answer tells the caller to queue a forward; later changes ride along with it until
  // willForward opens the next round.
  EXPECT_TRUE(coalescer.noteChange());
  EXPECT_FALSE(coalescer.noteChange());
  EXPECT_FALSE(coalescer.noteChange());
  coalescer.willForward();
  EXPECT_TRUE(coalescer.noteChange());
}

TEST(ChangeForwardCoalescerTest, ConcurrentChangesQueueExactlyOneForward) {
  ChangeForwardCoalescer coalescer;
  std::atomic<int> queued = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        if (coalescer.noteChange()) ++queued;
      }
    });
  }
  // Joining comes before the count is read, and a std::thread that is still joinable when
  // destroyed would end the program.
  for (auto& thread : threads) thread.join();
  // No thread calls willForward, so of the 8000 calls exactly one may answer true, whichever
  // thread gets there first.
  EXPECT_EQ(queued.load(), 1);
}

TEST(ShootingPlaybackObserverLedgerTest, OnlyAVideoInstallsOneObserver) {
  ShootingPlaybackObserverLedger ledger;
  ledger.installPeriodic(ShootingMediaType::photo);
  ledger.installPeriodic(ShootingMediaType::livePhoto);
  EXPECT_EQ(ledger.periodic, 0);
  ledger.installPeriodic(ShootingMediaType::video);
  // The second install for a video must leave the count at 1, since a repeated call may not stack
  // observers.
  ledger.installPeriodic(ShootingMediaType::video);
  EXPECT_EQ(ledger.periodic, 1);
  ledger.removeAll();
  EXPECT_EQ(ledger.periodic, 0);
}

}  // namespace
}  // namespace kelmora
