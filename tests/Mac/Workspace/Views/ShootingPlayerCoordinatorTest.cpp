// Guards against a player that makes a new item on every render or ignores a pause, a scrub that floods
// the engine with seeks, resumes when it should not or loses the release point, a replay that does not
// start from the beginning, and a transport that jumps under the mouse or rewrites its duration for noise.

#include "Mac/Workspace/Views/ShootingPlayerCoordinator.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "Mac/Workspace/Views/ShootingPlaybackTransport.hpp"
#include "Mac/Workspace/Views/ShootingPlayerMedia.hpp"

namespace kelmora {
namespace {

// Tests the playback coordinator and its transport bar without a real engine. RecordingMedia notes
// what it is asked to do in a MediaRecord, where seeks also leave their completions and load
// leaves its event callbacks, so a test decides when a seek lands or an item ends. Tokens go in
// through apply, and the effects are read from the record, the coordinator and the bar. The
// coordinator's clock is the fixture's `now`, which moves only when a test sets it.
struct Seek {
  double target = 0;
  double tolerance = 0;
  friend bool operator==(const Seek&, const Seek&) = default;
};

// What the coordinator asked of its engine; the test completes seeks and ends items itself.
struct MediaRecord {
  int loads = 0;
  int plays = 0;
  int pauses = 0;
  int clears = 0;
  double position = 0;
  std::vector<Seek> seeks;
  // Oldest seek first. A completion stays here until the test runs it, which is how a seek is kept
  // in flight.
  std::deque<std::function<void()>> completions;
  // The callbacks of the latest load. clear() empties them, so a test may fire one only while an
  // item is loaded.
  ShootingPlayerMedia::Events events;
  std::filesystem::path file;

  void completeSeek() {
    ASSERT_FALSE(completions.empty());
    // Taken off the queue before it runs, because running it can make the coordinator seek again
    // and add a new completion; the queue then holds just the seeks still open.
    auto completion = std::move(completions.front());
    completions.pop_front();
    completion();
  }
};

class RecordingMedia final : public ShootingPlayerMedia {
 public:
  explicit RecordingMedia(MediaRecord* record) : record_(record) {}
  void load(const std::filesystem::path& file, Events events) override {
    ++record_->loads;
    record_->file = file;
    record_->events = std::move(events);
  }
  void clear() override {
    ++record_->clears;
    record_->events = {};
  }
  void play() override { ++record_->plays; }
  void pause() override { ++record_->pauses; }
  double currentSeconds() const override { return record_->position; }
  void seek(double seconds, double tolerance, std::function<void()> completion) override {
    record_->seeks.push_back({seconds, tolerance});
    record_->completions.push_back(std::move(completion));
  }

 private:
  // Borrowed: the coordinator owns this object, while the test keeps the record to read it.
  MediaRecord* record_;
};

// Equal arguments give equal tokens, so a second call stands for a re-render. The file follows
// from the ID: "v1" gives /library/v1.mp4.
ShootingPlaybackToken video(const std::string& id = "v1", bool playing = true) {
  return {id, "/library/" + id + ".mp4", ShootingMediaType::video, "local", playing, 2.0};
}

class ShootingPlayerCoordinatorTest : public ::testing::Test {
 protected:
  // The order of the members matters. The coordinator holds a pointer to this record, reads `now`
  // and is attached to the bar, so it is declared after them and destroyed before them.
  MediaRecord media;
  double now = 1000;
  ShootingVideoTransportBar bar;
  ShootingPlayerCoordinator coordinator{std::make_unique<RecordingMedia>(&media), [this] { return now; }};
  int endedCalls = 0;

  void SetUp() override {
    bar.resize(400, ShootingVideoTransportBar::height);
    // A window that was not shown counts as hidden, so without this the later isHidden checks
    // could not tell what the coordinator did.
    bar.show();
    coordinator.attachTransport(&bar);
  }
  void apply(const ShootingPlaybackToken& token) {
    coordinator.apply(token, [this] { ++endedCalls; });
  }
};

TEST_F(ShootingPlayerCoordinatorTest, TheItemStaysForTheSameAssetAndFileAndFollowsOnlyItsPlayingState) {
  apply(video());
  EXPECT_EQ(media.loads, 1);
  EXPECT_EQ(media.plays, 1);
  EXPECT_TRUE(coordinator.commandedPlaying());
  EXPECT_TRUE(bar.showsPause());
  EXPECT_EQ(bar.durationSeconds(), 2.0);  // the filmstrip's duration before the engine reports one

  apply(video());  // a re-render with an equal token
  EXPECT_EQ(media.loads, 1);
  EXPECT_EQ(media.plays, 1);

  apply(video("v1", false));
  EXPECT_EQ(media.loads, 1);
  EXPECT_EQ(media.pauses, 1);
  EXPECT_FALSE(bar.showsPause());

  // The ID stays and only the file differs, which is enough for a new item.
  auto otherFile = video("v1", false);
  otherFile.url = "/library/v1-edited.mp4";
  apply(otherFile);
  EXPECT_EQ(media.loads, 2);
  EXPECT_EQ(media.file, otherFile.url);
  EXPECT_EQ(media.plays, 1);  // a paused token loads paused

  auto live = video("l1");
  live.mediaType = ShootingMediaType::livePhoto;
  apply(live);
  EXPECT_EQ(media.loads, 3);
  EXPECT_FALSE(coordinator.showsTransport());
  EXPECT_TRUE(bar.isHidden());
  apply(video("v2"));
  EXPECT_EQ(media.loads, 4);
  EXPECT_TRUE(coordinator.showsTransport());
  EXPECT_FALSE(bar.isHidden());
  // One item for each load: v1, its edited file, the Live Photo l1 and v2.
  EXPECT_EQ(coordinator.itemsMade(), 4);
}

// One scrub over the driven clock: the seeks the engine is asked for after each step.
TEST_F(ShootingPlayerCoordinatorTest, ScrubIssuesLooseSeeksOneAtATimeAndEndsExactly) {
  constexpr double loose = ShootingPlaybackScrub::dragToleranceSeconds;
  enum class Op { begin, drag, complete, end };
  struct Step {
    Op op;
    double at;
    double seconds;
    std::vector<Seek> seeks;  // all seeks so far
    const char* why;
  };
  apply(video());
  const int playsBefore = media.plays;
  // The times sit close to the limits. At 1000.10 the last seek is 0.10 s old and the drag waits;
  // at 1000.13 it goes. The completion at 1000.30 finds the mouse at 1.5 and the last seek at 1.1,
  // so it seeks again, while the one at 1000.50 finds both at 1.5. The drag to 1.52 is 0.02 s from
  // the last target and is left to the release.
  const std::vector<Step> steps{
      {Op::begin, 1000.00, 0.5, {{0.5, loose}}, "the first seek goes at once"},
      {Op::drag, 1000.03, 0.9, {{0.5, loose}}, "one seek in flight"},
      {Op::complete, 1000.05, 0, {{0.5, loose}}, "completed too soon for a follow-up"},
      {Op::drag, 1000.10, 1.0, {{0.5, loose}}, "0.10 s since the last seek"},
      {Op::drag, 1000.13, 1.1, {{0.5, loose}, {1.1, loose}}, "0.13 s passed"},
      {Op::drag, 1000.20, 1.5, {{0.5, loose}, {1.1, loose}}, "the seek to 1.1 is in flight"},
      {Op::complete, 1000.30, 0, {{0.5, loose}, {1.1, loose}, {1.5, loose}}, "catches up with 1.5"},
      {Op::complete, 1000.50, 0, {{0.5, loose}, {1.1, loose}, {1.5, loose}}, "nothing to catch up with"},
      {Op::drag, 1000.90, 1.52, {{0.5, loose}, {1.1, loose}, {1.5, loose}}, "within 0.05 s"},
      {Op::end, 1001.00, 1.7, {{0.5, loose}, {1.1, loose}, {1.5, loose}, {1.7, 0}}, "exact at the release"},
  };
  for (const auto& step : steps) {
    // Set before the call, since the coordinator reads the clock while it handles the step.
    now = step.at;
    switch (step.op) {
      case Op::begin:
        coordinator.beginScrub(step.seconds);
        break;
      case Op::drag:
        coordinator.dragScrub(step.seconds);
        break;
      case Op::complete:
        media.completeSeek();
        break;
      case Op::end:
        coordinator.endScrub(step.seconds);
        break;
    }
    // The whole list is compared, so a seek too many fails at the step that caused it.
    EXPECT_EQ(media.seeks, step.seeks) << step.why;
    if (step.op == Op::begin) {
      EXPECT_FALSE(coordinator.commandedPlaying()) << "the scrub pauses";
      EXPECT_TRUE(bar.showsPause()) << "the button keeps its icon while scrubbing";
    }
  }
  EXPECT_FALSE(coordinator.scrubbing());
  EXPECT_EQ(media.plays, playsBefore);  // resumes only when the exact seek lands
  // The three completions in the table used up the loose seeks to 0.5, 1.1 and 1.5; what is left
  // is the exact one to 1.7.
  ASSERT_EQ(media.completions.size(), 1u);
  media.completeSeek();
  EXPECT_EQ(media.plays, playsBefore + 1);
  EXPECT_TRUE(coordinator.commandedPlaying());
}

TEST_F(ShootingPlayerCoordinatorTest, ReleasingAPausedScrubStaysPausedAndASecondScrubCancelsTheFirstResume) {
  apply(video("v1", false));
  coordinator.beginScrub(0.2);
  coordinator.endScrub(0.4);
  // Emptied so that the completions run further down belong to seeks asked for after this point.
  media.completions.clear();
  EXPECT_EQ(media.plays, 0);

  coordinator.perform(ShootingPlaybackCommand::play);
  coordinator.beginScrub(0.6);
  coordinator.endScrub(0.8);  // its exact seek has not landed yet
  coordinator.beginScrub(1.0);
  // Counted after the play command, so the check below sees only a play that a completion adds.
  const int plays = media.plays;
  media.completeSeek();  // the second scrub's first loose seek
  media.completeSeek();  // the first scrub's exact seek: its generation is gone
  EXPECT_EQ(media.plays, plays);
  EXPECT_TRUE(coordinator.scrubbing());
}

TEST_F(ShootingPlayerCoordinatorTest, WhileTheTimelineIsHeldTokenChangesAndTheClockLeaveItAlone) {
  apply(video());
  bar.setDuration(2.0);
  media.position = 0.5;
  coordinator.clockTick();
  // The label shows whole seconds, rounded down, while the slider keeps the fraction.
  EXPECT_EQ(bar.currentLabel()->text(), "00:00");
  EXPECT_EQ(bar.sliderSeconds(), 0.5);

  coordinator.beginScrub(1.0);
  // Read after the scrub began, because beginning it pauses the engine by itself.
  const int pauses = media.pauses;
  apply(video("v1", false));
  EXPECT_EQ(media.pauses, pauses);
  media.position = 1.9;
  coordinator.clockTick();
  // Still the 0.5 of the tick before the scrub: neither beginScrub(1.0) nor the tick at 1.9 moves
  // a slider that is being held.
  EXPECT_EQ(bar.sliderSeconds(), 0.5);
  media.events.ended();  // ignored while scrubbing
  EXPECT_EQ(endedCalls, 0);
}

TEST_F(ShootingPlayerCoordinatorTest, AfterTheNaturalEndThePlayButtonStartsAgainFromTheBeginning) {
  apply(video());
  media.events.duration(2.04);
  // The coordinator takes the reported 2.04 as it is and only the bar holds back. The next report,
  // 3.0, is a whole second away and reaches both.
  EXPECT_EQ(coordinator.knownDuration(), 2.04);
  EXPECT_EQ(bar.durationSeconds(), 2.0) << "a change of 0.04 s is noise";
  media.events.duration(3.0);
  EXPECT_EQ(bar.durationLabel()->text(), "00:03");

  media.events.ended();
  media.events.ended();  // reported twice by the engine, handled once
  EXPECT_EQ(endedCalls, 1);
  EXPECT_TRUE(coordinator.ended());
  EXPECT_FALSE(coordinator.commandedPlaying());
  EXPECT_FALSE(bar.showsPause());
  // The recorded position is still 0 here, so the slider's 3.0 comes from the known duration and
  // not from the engine's clock.
  EXPECT_EQ(bar.sliderSeconds(), 3.0);

  apply(video("v1", false));  // the view marks its token paused
  const int plays = media.plays;
  coordinator.togglePlay();
  ASSERT_EQ(media.seeks.back(), (Seek{0, 0}));
  // Playing waits for the seek to 0 to land; started earlier, the item would still stand at its
  // end.
  EXPECT_EQ(media.plays, plays);
  media.completeSeek();
  EXPECT_EQ(media.plays, plays + 1);
  EXPECT_FALSE(coordinator.ended());
  // The replay cleared the ended state, so the same button now pauses instead of seeking to the
  // beginning again.
  coordinator.togglePlay();
  EXPECT_FALSE(coordinator.commandedPlaying());
}

TEST_F(ShootingPlayerCoordinatorTest, FailuresAreReportedAndReleaseTearsTheItemDown) {
  std::string reported;
  coordinator.onFailed = [&](const std::string& message) { reported = message; };
  apply(video());
  media.events.failed("Could not open file");
  EXPECT_EQ(reported, "Could not open file");
  EXPECT_EQ(coordinator.failure(), "Could not open file");
  EXPECT_FALSE(coordinator.commandedPlaying());
  EXPECT_FALSE(bar.showsPause());

  coordinator.releasePlayer();
  EXPECT_FALSE(coordinator.hasItem());
  EXPECT_EQ(media.clears, 1);
  EXPECT_FALSE(coordinator.failure());
  coordinator.togglePlay();  // nothing to play
  // The one play is from the first apply: with no item, the toggle does not reach the engine.
  EXPECT_EQ(media.plays, 1);
  apply(video());
  // The token equals the earlier one, yet it loads again, because the release dropped the item it
  // would have matched.
  EXPECT_EQ(media.loads, 2);
}

TEST(ShootingVideoTransportBarTest, LayoutKeepsTheTimelineAtLeast40Wide) {
  ShootingVideoTransportBar bar;
  bar.resize(400, 40);
  bar.show();  // a hidden widget gets its resize event only when shown
  EXPECT_EQ(bar.playButton()->geometry(), QRect(6, 6, 36, 28));
  EXPECT_EQ(bar.currentLabel()->geometry(), QRect(42, 12, 64, 16));
  EXPECT_EQ(bar.durationLabel()->geometry(), QRect(328, 12, 64, 16));
  // The timeline takes what the others leave, with gaps of 6: it starts at 106 + 6 = 112 and ends
  // at 328 - 6 = 322, which makes 210. At width 0 the same sum is negative, and the minimum of 40
  // takes over.
  EXPECT_EQ(bar.slider()->geometry(), QRect(112, 11, 210, 18));
  bar.resize(0, 40);
  EXPECT_EQ(bar.slider()->width(), 40);

  EXPECT_EQ(bar.durationLabel()->text(), "00:00");
  // Only 0.03 s from the 0 already shown, so it is dropped as noise and the duration stays 0.
  bar.setDuration(0.03);
  EXPECT_EQ(bar.durationSeconds(), 0);
  // Cut down and not rounded: 75.9 is one minute and 15.9 seconds, shown as 01:15.
  bar.setDuration(75.9);
  EXPECT_EQ(bar.durationLabel()->text(), "01:15");
  bar.showPosition(80);
  EXPECT_EQ(bar.currentLabel()->text(), "01:15") << "clamped to the duration";
  bar.showPosition(-3);
  EXPECT_EQ(bar.currentLabel()->text(), "00:00");
}

}  // namespace
}  // namespace kelmora
