// Guards against a player that rebuilds itself on every render or never follows a pause, a scrub that
// floods the decoder with seeks or forgets the last dragged position, a viewer that shows the wrong
// overlays for a photo, and a clock that reads wrongly at the minute and hour edges.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Workspace/ShootingPlaybackCommand.hpp"
#include "Shared/Workspace/ShootingPlaybackControl.hpp"
#include "Shared/Workspace/ShootingPlaybackPhase.hpp"
#include "Shared/Workspace/ShootingPlaybackRoute.hpp"
#include "Shared/Workspace/ShootingPlaybackScrub.hpp"
#include "Shared/Workspace/ShootingPlaybackSession.hpp"
#include "Shared/Workspace/ShootingPlaybackToken.hpp"
#include "Shared/Workspace/ShootingPlaybackTransportPolicy.hpp"

namespace kelmora {
namespace {

using Type = ShootingMediaType;
using Chrome = ShootingPlaybackChrome;

TEST(ShootingPlaybackRouteTest, ChromeFollowsTheTable) {
  struct Case {
    Type type;
    bool selected, requested, resolved;
    Chrome expected;  // poster, idle transport, Live Photo button, player, resolves URL
  };
  // Nothing is drawn for an unselected photo. A selected still keeps its poster whatever the
  // request flags say. For the other two types the player replaces the poster only once playback
  // is both requested and resolved; requested but unresolved keeps the poster and asks for the
  // URL. The Live Photo button stays through all of its states, while the video's idle transport
  // goes away when the player appears.
  const std::vector<Case> cases{
      {Type::photo, false, true, true, {}},
      {Type::video, false, true, true, {}},
      {Type::livePhoto, false, false, false, {}},
      {Type::photo, true, true, true, {true, false, false, false, false}},
      {Type::photo, true, false, false, {true, false, false, false, false}},
      {Type::livePhoto, true, false, true, {true, false, true, false, false}},
      {Type::livePhoto, true, true, false, {true, false, true, false, true}},
      {Type::livePhoto, true, true, true, {false, false, true, true, true}},
      {Type::video, true, false, true, {true, true, false, false, false}},
      {Type::video, true, true, false, {true, true, false, false, true}},
      {Type::video, true, true, true, {false, false, false, true, true}},
  };
  for (const auto& c : cases) {
    // Both poster values run against the same expected chrome, so the result must not depend on
    // that argument.
    for (const bool poster : {false, true}) {
      EXPECT_EQ(ShootingPlaybackRoute::chrome(c.type, c.selected, poster, c.requested, c.resolved),
                c.expected)
          << rawValue(c.type) << " selected=" << c.selected << " requested=" << c.requested
          << " resolved=" << c.resolved << " poster=" << poster;
    }
  }
}

TEST(ShootingPlaybackControlTest, OnlyTheSameAssetFromTheSameFileKeepsItsItem) {
  using Optional = std::optional<std::string>;
  struct Case {
    Optional id, path;
    std::string nextID, nextPath;
    bool replaces;
  };
  // An item is kept only if the current ID and path are both known and both equal the next ones; a
  // missing half counts as different.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, "a", "/v/a.mov", true}, {"a", std::nullopt, "a", "/v/a.mov", true},
      {std::nullopt, "/v/a.mov", "a", "/v/a.mov", true},   {"a", "/v/a.mov", "a", "/v/a.mov", false},
      {"a", "/v/a.mov", "a", "/v/a2.mov", true},           {"a", "/v/a.mov", "b", "/v/a.mov", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShootingPlaybackControl::replacesItem(c.id, c.path, c.nextID, c.nextPath), c.replaces)
        << c.id.value_or("-") << " " << c.path.value_or("-") << " -> " << c.nextID << " " << c.nextPath;
  }
}

TEST(ShootingPlaybackControlTest, CommandOnlyWhenThePlayingStateChanges) {
  using Command = ShootingPlaybackCommand;
  struct Case {
    std::optional<bool> applied;
    bool playing;
    std::optional<Command> expected;
  };
  // With no state applied yet a command is sent even for pause, so a new player is told its state
  // explicitly. After that only a change sends one, which keeps repeated renders from repeating
  // play or pause.
  const std::vector<Case> cases{
      {std::nullopt, true, Command::play}, {std::nullopt, false, Command::pause},
      {true, false, Command::pause},       {false, true, Command::play},
      {true, true, std::nullopt},          {false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShootingPlaybackControl::command(c.applied, c.playing), c.expected)
        << c.applied.value_or(-1) << " -> " << c.playing;
  }
  EXPECT_EQ(rawValue(Command::play), "play");
  EXPECT_EQ(playbackCommandFromRaw("pause"), Command::pause);
  // Unknown text gives no command instead of falling back to play or pause.
  EXPECT_EQ(playbackCommandFromRaw("stop"), std::nullopt);
}

// One scrub, step by step: what each call answers and the state it leaves.
TEST(ShootingPlaybackScrubTest, ScrubIssuesOneSeekAtATimeAndCatchesUpWithTheLastPosition) {
  enum class Op { drag, complete };
  struct Step {
    Op op;
    double now;
    double seconds;  // the drag's position (ignored by complete)
    std::optional<double> seek;
    const char* why;
  };
  // Beginning a scrub issues a seek to the start position right away, so the first drags already
  // find one in flight.
  auto began = ShootingPlaybackScrub::begin(true, 10.0, 100.0);
  EXPECT_EQ(began.seekSeconds, 10.0);
  EXPECT_TRUE(began.scrub.seekInFlight);
  ShootingPlaybackScrub scrub = began.scrub;
  // The rows share one scrub, so their order matters. A new seek needs no seek in flight, at least
  // 0.12 s since the last issue and at least 0.05 s of distance from the last target. The
  // completion at 100.05 frees the slot without seeking, so the drag at 100.08 is refused by time
  // alone. The completion at 100.45 comes 0.25 s after the seek to 13 and sends the remembered 14.
  const std::vector<Step> steps{
      {Op::drag, 100.03, 12.0, std::nullopt, "the first seek is still in flight"},
      {Op::complete, 100.05, 0, std::nullopt, "completed within 0.12 s of issuing"},
      {Op::drag, 100.08, 12.5, std::nullopt, "0.08 s since the last seek"},
      {Op::drag, 100.20, 13.0, 13.0, "0.2 s later and 3 s away"},
      {Op::drag, 100.40, 14.0, std::nullopt, "the seek to 13 is in flight"},
      {Op::complete, 100.45, 0, 14.0, "caught up with the last dragged position"},
      {Op::complete, 100.70, 0, std::nullopt, "nothing new to catch up with"},
      {Op::drag, 101.00, 14.04, std::nullopt, "within 0.05 s of the last target however late"},
      {Op::drag, 101.10, 14.06, 14.06, "0.06 s away and 0.12 s passed"},
  };
  // Both calls return the position to seek to now, or nothing; a refused drag is still remembered
  // for the next completion.
  for (const auto& step : steps) {
    const auto seek = step.op == Op::drag ? scrub.drag(step.seconds, step.now) : scrub.completeSeek(step.now);
    EXPECT_EQ(seek, step.seek) << step.why;
  }
  // Pending and issued agree because the last drag was sent at once; they differ while a dragged
  // position still waits for its turn.
  EXPECT_EQ(scrub.pendingSeconds, 14.06);
  EXPECT_EQ(scrub.issuedSeconds, 14.06);
  EXPECT_TRUE(scrub.seekInFlight);
  EXPECT_EQ(scrub.lastIssueAt, 101.10);
  // Finishing returns the last dragged position, so the final frame is exact even if the throttle
  // held its seek back, and hands back the resume flag given to begin.
  const auto finish = scrub.finish();
  EXPECT_EQ(finish.seconds, 14.06);
  EXPECT_TRUE(finish.resumes);
  EXPECT_FALSE(ShootingPlaybackScrub::begin(false, 0, 0).scrub.finish().resumes);
}

TEST(ShootingPlaybackScrubTest, ACompletionFollowsUpOnlyWhenTheDragMovedFarEnoughAndLongEnoughAgo) {
  struct Case {
    double dragTo, completeAt;
    std::optional<double> seek;
  };
  // The seek to 10.0 was issued at 100.0, so the first row sits right at the 0.12 s limit, which
  // counts as enough, and the second falls just short of it.
  const std::vector<Case> cases{
      {10.2, 100.12, 10.2},          // moved 0.2 s, 0.12 s passed
      {10.2, 100.11, std::nullopt},  // too soon
      {10.04, 100.5, std::nullopt},  // too close
      {9.9, 100.5, 9.9},             // backwards counts too
  };
  for (const auto& c : cases) {
    // A fresh scrub for each row keeps the issue time at 100.0 and the target at 10.0.
    auto scrub = ShootingPlaybackScrub::begin(false, 10.0, 100.0).scrub;
    // The first seek is still in flight, so the drag can only store its position, however far it
    // moved.
    EXPECT_EQ(scrub.drag(c.dragTo, 100.03), std::nullopt);
    EXPECT_EQ(scrub.completeSeek(c.completeAt), c.seek) << c.dragTo << " at " << c.completeAt;
    // The completion ends the old seek; one is in flight afterwards only if it sent a follow-up.
    EXPECT_EQ(scrub.seekInFlight, c.seek.has_value());
    // The position survives even when no follow-up was sent, so a later call can still use it.
    EXPECT_EQ(scrub.pendingSeconds, c.dragTo);
  }
}

TEST(ShootingPlaybackClockFormatTest, TextAtTheEdges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Fractions are cut off, not rounded, so 59.99 does not jump to the next minute. Hours appear
  // only from 3600 on and are not padded: 3725 = 3600 + 2 × 60 + 5 reads 1:02:05. Negative, NaN
  // and infinite input reads as zero, while a huge finite value is capped: 277777777:46:40 is
  // exactly 1,000,000,000,000 seconds.
  const std::vector<std::pair<double, std::string>> cases{
      {0, "00:00"},
      {-1, "00:00"},
      {nan, "00:00"},
      {inf, "00:00"},
      {-inf, "00:00"},
      {0.4, "00:00"},
      {59.99, "00:59"},
      {75.9, "01:15"},
      {3599.5, "59:59"},
      {3600, "1:00:00"},
      {3725, "1:02:05"},
      {36000, "10:00:00"},
      {1e300, "277777777:46:40"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(ShootingPlaybackClockFormat::text(seconds), text) << seconds;
}

TEST(ShootingPlaybackTokenTest, StorageLabelAndEquality) {
  // No volume kind at all and a kind that is known to be unknown get different labels.
  EXPECT_EQ(ShootingPlaybackStorage::label(std::nullopt), "unresolved");
  EXPECT_EQ(ShootingPlaybackStorage::label(KelmoraLibraryVolumeKind::local), "local");
  EXPECT_EQ(ShootingPlaybackStorage::label(KelmoraLibraryVolumeKind::external), "external");
  EXPECT_EQ(ShootingPlaybackStorage::label(KelmoraLibraryVolumeKind::network), "network");
  EXPECT_EQ(ShootingPlaybackStorage::label(KelmoraLibraryVolumeKind::unknown), "unknown");

  const ShootingPlaybackToken token{"a", "/lib/a.mov", Type::video, "local", true, 2.0};
  // Each copy changes a single field, so each inequality below proves that this field takes part
  // in the comparison.
  auto paused = token;
  paused.playing = false;
  auto unknownDuration = token;
  unknownDuration.durationSeconds.reset();
  EXPECT_EQ(token, (ShootingPlaybackToken{"a", "/lib/a.mov", Type::video, "local", true, 2.0}));
  EXPECT_NE(token, paused);
  EXPECT_NE(token, unknownDuration);
  // Two missing durations compare equal; otherwise a token without a duration would look changed
  // at each comparison.
  EXPECT_EQ(unknownDuration, unknownDuration);
}

TEST(ShootingPlaybackPhaseTest, PhasesAndTheVideoPreviewRule) {
  EXPECT_EQ(ShootingPlaybackPhases::loading(Type::video), ShootingPlaybackPhase::loadingVideo);
  EXPECT_EQ(ShootingPlaybackPhases::loading(Type::livePhoto), ShootingPlaybackPhase::loadingMotion);
  EXPECT_EQ(ShootingPlaybackPhases::ready(Type::video), ShootingPlaybackPhase::videoReady);
  EXPECT_EQ(ShootingPlaybackPhases::ready(Type::livePhoto), ShootingPlaybackPhase::motionReady);
  EXPECT_EQ(rawValue(ShootingPlaybackPhase::loadingMotion), "loadingMotion");
  EXPECT_EQ(playbackPhaseFromRaw("videoReady"), ShootingPlaybackPhase::videoReady);
  // The bare word is no phase; the stored values tell video and motion apart.
  EXPECT_EQ(playbackPhaseFromRaw("ready"), std::nullopt);
  // The preview reads the video file only for a video with both flags off; the next three calls
  // break one condition each.
  EXPECT_TRUE(ShootingPlaybackRules::previewReadsVideoFile(Type::video, false, false));
  EXPECT_FALSE(ShootingPlaybackRules::previewReadsVideoFile(Type::video, true, false));
  EXPECT_FALSE(ShootingPlaybackRules::previewReadsVideoFile(Type::video, false, true));
  EXPECT_FALSE(ShootingPlaybackRules::previewReadsVideoFile(Type::livePhoto, false, false));
  // Only video gets the periodic observer; a Live Photo plays without one.
  EXPECT_TRUE(ShootingPlaybackTransportPolicy::installsPeriodicObserver(Type::video));
  EXPECT_FALSE(ShootingPlaybackTransportPolicy::installsPeriodicObserver(Type::livePhoto));
}

// The same asset from the same file plays on in its player; another asset, or the same one from another
// file, is a new item that starts afresh, never still marked ended from the last one.
TEST(ShootingPlaybackSessionTest, OnlyANewAssetOrFileMakesANewItem) {
  // The sessions here are const, so switchAsset, stop and setPlaying return a new state and leave
  // the old one usable for later comparisons.
  const auto first = ShootingPlaybackSession{}.switchAsset("v1", Type::video, "/a/v1.mov", "local");
  EXPECT_EQ(first, (ShootingPlaybackSession{"v1", Type::video, "/a/v1.mov", "local", 1, 1, 1, true, false}));
  // A view update must give back an equal session, or each render would look like a change.
  EXPECT_EQ(first.acceptViewUpdate(), first);

  const auto ended = first.stop();
  // Stopping keeps the first two numbers, which move only with a new item, drops the third from 1
  // to 0 and swaps playing for ended.
  EXPECT_EQ(ended, (ShootingPlaybackSession{"v1", Type::video, "/a/v1.mov", "local", 1, 1, 0, false, true}));
  EXPECT_EQ(ended.setPlaying(true).playing, true);

  // Again from the same file: playing, nothing else changes (it stays ended until a new item).
  const auto again = ended.switchAsset("v1", Type::video, "/a/v1.mov", "network");
  // The call passes "network", but the session keeps "local": for the same asset and file the new
  // storage label is not taken over.
  EXPECT_EQ(again, ended.setPlaying(true));

  struct Case {
    const char* name;
    std::string asset, url;
  };
  // One row changes asset and file, the other only the file; either is enough for a new item.
  for (const Case& c :
       {Case{"otherAsset", "v2", "/a/v2.mov"}, Case{"sameAssetOtherFile", "v1", "/b/v1.mov"}}) {
    SCOPED_TRACE(c.name);
    // Both rows start from the same ended session. The first two numbers step from 1 to 2, the
    // third returns to 1, ended is cleared, and type and storage label now come from the call.
    const auto next = ended.switchAsset(c.asset, Type::livePhoto, c.url, "external");
    EXPECT_EQ(next,
              (ShootingPlaybackSession{c.asset, Type::livePhoto, c.url, "external", 2, 2, 1, true, false}));
  }
}

}  // namespace
}  // namespace kelmora
