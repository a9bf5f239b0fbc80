// Guards the viewer's native RAW status line: a late callback of another photo, generation or edit
// revision must not change the status shown, and the footer must read exactly as users and support
// scripts expect.
#include "Shared/Develop/ShootingNativeRawDebugStatus.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace kelmora {
namespace {

namespace Phase = ShootingNativeRawDebugPhase;
namespace Ev = ShootingNativeRawDebugStatusReducer::Events;
using ShootingNativeRawDebugStatusReducer::reduce;
using namespace std::chrono_literals;

// A fixed moment in place of the real clock, so start times and durations compare exactly.
const ShootingNativeRawClock::time_point ten{10h};  // "10:00:00"

// The identity "p1", generation 4, revision 2 equals the defaults in ReduceCase. Change one and
// the other must follow, or the rows that expect a match would be ignored as late events.
ShootingNativeRawDebugSnapshot tracked(Phase::Value phase,
                                       std::optional<ShootingNativeRawClock::time_point> since,
                                       bool applied = false) {
  return {"p1", 4, 2, std::move(phase), since, applied};
}

// photo, generation and revision say which work the event belongs to, and the reducer compares
// them with the snapshot before. The rows fill the fields by position and after comes last, so a
// row has to spell out all three even where they equal the defaults.
struct ReduceCase {
  const char* name;
  ShootingNativeRawDebugSnapshot before;
  ShootingNativeRawDebugStatusReducer::Event event;
  std::string photo = "p1";
  std::int64_t generation = 4;
  std::int64_t revision = 2;
  ShootingNativeRawDebugSnapshot after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReduceCase. Without it a failure would print the raw bytes of the row.
void PrintTo(const ReduceCase& c, std::ostream* os) {
  *os << c.name;
}

class NativeRawReduce : public testing::TestWithParam<ReduceCase> {};

// Each row is folded at ten + 3s, three seconds after the start held by waiting. The after column
// thus shows whether an event kept the old start (ten), took a new one (ten + 3s) or dropped it.
TEST_P(NativeRawReduce, FoldsTheEvent) {
  const auto& c = GetParam();
  EXPECT_EQ(reduce(c.before, c.event, ten + 3s, c.photo, c.generation, c.revision), c.after);
}

// These two are shared by many rows as the state before and as the state expected. runningZoom
// starts at ten + 3s because that is the moment FoldsTheEvent passes as now; if one moves, the
// other must too.
const auto waiting = tracked(Phase::Waiting{}, ten);
const auto runningZoom = tracked(Phase::Running{ShootingNativeRawTrigger::zoom}, ten + 3s);

// SelectionChanged and Cleared apply without a match: the first takes its identity from the event,
// the second empties the snapshot. The other events need photo, generation and revision all equal,
// and the ignored starts break one of them at a time. FlightReuse joins work already under way and
// so keeps an existing start, while DevelopStarted sets a new one. Phases that end the work drop
// the start. WaitCancelled counts only while waiting, so a late one can't stop a running develop.
// The row names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, NativeRawReduce,
    testing::Values(
        ReduceCase{"jpegIsNotRequired",
                   tracked(Phase::Ready{1}, std::nullopt, true),
                   Ev::SelectionChanged{"p2", 5, 0, false, false},
                   "",
                   0,
                   0,
                   {"p2", 5, 0, Phase::NotRequired{}, std::nullopt, false}},
        ReduceCase{"cachedRawIsACacheHit",
                   {},
                   Ev::SelectionChanged{"p2", 5, 1, true, true},
                   "",
                   0,
                   0,
                   {"p2", 5, 1, Phase::CacheHit{}, std::nullopt, false}},
        ReduceCase{"uncachedRawWaitsFromNow",
                   {},
                   Ev::SelectionChanged{"p2", 5, 1, true, false},
                   "",
                   0,
                   0,
                   {"p2", 5, 1, Phase::Waiting{}, ten + 3s, false}},
        ReduceCase{"startWithoutPhotoIsIgnored", waiting, Ev::DevelopStarted{}, "", 4, 2, waiting},
        ReduceCase{"startOfAnotherPhotoIsIgnored", waiting, Ev::DevelopStarted{}, "p9", 4, 2, waiting},
        ReduceCase{"startOfOldGenerationIsIgnored", waiting, Ev::DevelopStarted{}, "p1", 3, 2, waiting},
        ReduceCase{"startOfOldRevisionIsIgnored", waiting, Ev::DevelopStarted{}, "p1", 4, 1, waiting},
        ReduceCase{"flightReuseKeepsTheWaitStart", waiting,
                   Ev::FlightReuse{ShootingNativeRawTrigger::automatic}, "p1", 4, 2,
                   tracked(Phase::Running{ShootingNativeRawTrigger::automatic}, ten)},
        ReduceCase{"flightReuseWithoutStartStartsNow", tracked(Phase::CacheHit{}, std::nullopt),
                   Ev::FlightReuse{}, "p1", 4, 2, runningZoom},
        ReduceCase{"developStartedStartsNow", waiting, Ev::DevelopStarted{}, "p1", 4, 2, runningZoom},
        ReduceCase{"readyDropsTheStart", runningZoom, Ev::Ready{1.04}, "p1", 4, 2,
                   tracked(Phase::Ready{1.04}, std::nullopt)},
        ReduceCase{"failedKeepsItsDetail", runningZoom, Ev::Failed{"decoder"}, "p1", 4, 2,
                   tracked(Phase::Failed{"decoder"}, std::nullopt)},
        ReduceCase{"waitStartedHidesTheNativeImage", tracked(Phase::CacheHit{}, std::nullopt, true),
                   Ev::WaitStarted{}, "p1", 4, 2, tracked(Phase::Waiting{}, ten + 3s, false)},
        ReduceCase{"waitCancelledWhileRunningIsIgnored", runningZoom, Ev::WaitCancelled{}, "p1", 4, 2,
                   runningZoom},
        ReduceCase{"waitCancelledWhileWaiting", waiting, Ev::WaitCancelled{}, "p1", 4, 2,
                   tracked(Phase::Cancelled{}, std::nullopt)},
        ReduceCase{"superseded", runningZoom, Ev::Superseded{}, "p1", 4, 2,
                   tracked(Phase::Superseded{}, std::nullopt)},
        ReduceCase{"cacheHit", waiting, Ev::CacheHit{}, "p1", 4, 2, tracked(Phase::CacheHit{}, std::nullopt)},
        ReduceCase{"cancelled", runningZoom, Ev::Cancelled{}, "p1", 4, 2,
                   tracked(Phase::Cancelled{}, std::nullopt)},
        ReduceCase{"viewerAppliedKeepsThePhase", tracked(Phase::Ready{1}, std::nullopt), Ev::ViewerApplied{},
                   "p1", 4, 2, tracked(Phase::Ready{1}, std::nullopt, true)},
        ReduceCase{"lateViewerAppliedIsIgnored", tracked(Phase::Ready{1}, std::nullopt), Ev::ViewerApplied{},
                   "p1", 3, 2, tracked(Phase::Ready{1}, std::nullopt)},
        ReduceCase{"clearedEmptiesWhateverTheMatch",
                   tracked(Phase::Ready{1}, std::nullopt, true),
                   Ev::Cleared{},
                   "other",
                   99,
                   99,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NativeRawFooter, ReadsAsTheUserSeesIt) {
  ShootingRawDevelopWorkMetrics metrics;
  metrics.queueWaitMs = 300;
  metrics.cirawMs = 1240;
  const auto now = ten + 10s;
  // 2260 ms before now, so that the elapsed time has to be rounded: it reads "2.3 s", where
  // cutting it off would give 2.2.
  const auto running = tracked(Phase::Running{ShootingNativeRawTrigger::zoom}, now - 2260ms);
  struct Row {
    ShootingNativeRawDebugSnapshot snapshot;
    std::optional<ShootingRawDevelopWorkMetrics> metrics;
    const char* text;
  };
  // Measured times take the place of the elapsed or total time: with metrics, the running row
  // loses "2.3 s" and the ready row "1.0 s" in favour of the queue and RAW times. Phases without
  // work of their own, such as a cache hit, leave the metrics out. A start in the future reads 0.0
  // s and not a negative time, and a missing start drops the time altogether. The waiting row
  // reads 500 ms although a second has passed, so that figure is not the elapsed time. An empty
  // failure detail is treated like an absent one, which avoids a dangling separator.
  const std::vector<Row> rows{
      {{}, std::nullopt, "RAW Native: \u2014"},
      {tracked(Phase::NotRequired{}, std::nullopt), metrics, "RAW Native: Nicht erforderlich"},
      {tracked(Phase::Waiting{}, now - 1s), std::nullopt, "RAW Native: Wartet (500 ms)"},
      {running, std::nullopt, "RAW Native: Läuft · Zoom · 2.3 s"},
      {running, metrics, "RAW Native: Läuft · Zoom · Queue 0.3 s · RAW 1.2 s"},
      {tracked(Phase::Running{ShootingNativeRawTrigger::automatic}, std::nullopt), std::nullopt,
       "RAW Native: Läuft · Auto"},
      {tracked(Phase::Running{}, now + 5s), std::nullopt, "RAW Native: Läuft · Zoom · 0.0 s"},
      {tracked(Phase::Ready{1.04}, std::nullopt, true), std::nullopt,
       "RAW Native: Bereit · 1.0 s · Native angezeigt"},
      {tracked(Phase::Ready{1.04}, std::nullopt), metrics, "RAW Native: Bereit · Queue 0.3 s · RAW 1.2 s"},
      {tracked(Phase::CacheHit{}, std::nullopt, true), metrics, "RAW Native: Cache-Hit · Native angezeigt"},
      {tracked(Phase::Cancelled{}, std::nullopt), std::nullopt, "RAW Native: Abgebrochen"},
      {tracked(Phase::Superseded{}, std::nullopt), std::nullopt, "RAW Native: \u00dcberholt"},
      {tracked(Phase::Failed{""}, std::nullopt), std::nullopt, "RAW Native: Fehlgeschlagen"},
      {tracked(Phase::Failed{std::nullopt}, std::nullopt), std::nullopt, "RAW Native: Fehlgeschlagen"},
      {tracked(Phase::Failed{"no file"}, std::nullopt), std::nullopt, "RAW Native: Fehlgeschlagen · no file"},
  };
  // The text is compared byte for byte, separators and umlauts included, so this file must be
  // compiled with the same string encoding as the label's source.
  for (const auto& row : rows) EXPECT_EQ(row.snapshot.footerLabel(now, row.metrics), row.text) << row.text;
}

}  // namespace
}  // namespace kelmora
