// Guards against a transfer card fed wrongly: a second run started over a running one, a switch offer
// for an existing target or after a cancelled or empty run, counts that include skipped photos, a
// cancel the card forgets, a reset run whose late reports bring the card back, or a move that trashes
// source photos that were never copied.
#include "Mac/LiveShooting/ShootingTransferPresenter.hpp"

#include <gtest/gtest.h>

#include <set>

#include "Platform/Dispatch/MainQueue.hpp"

namespace kelmora {
namespace {

using Phase = LibraryShootTransferPhase;

// Declared ahead because the two classes need each other: the services hold a Harness reference,
// while the Harness constructor creates the services. The overrides that touch the harness's
// members are therefore defined below it, where the type is complete.
struct Harness;

// Runs kept to be driven by hand, a fixed target name, and the trashed sources recorded.
class RecordingServices : public ShootingTransferPresenter::Services {
 public:
  explicit RecordingServices(Harness& h) : h_(h) {}
  // Returns without finishing anything, so a run stays open until a test calls its completion by
  // hand.
  std::shared_ptr<ShootingImportCancellation> startTransfer(const UUID&, const UUID&,
                                                            std::vector<std::string>,
                                                            ShootingTransferPresenter::Progress p,
                                                            ShootingTransferPresenter::Completion c) override;
  std::optional<std::string> shootingName(const UUID&) override {
    return std::optional<std::string>("Target");
  }
  void trashPhotos(const std::set<std::string>& ids) override;
  bool adoptLiveShooting(const UUID&) override { return false; }

 private:
  Harness& h_;
};

struct Harness {
  // The presenter reads time through a lambda that captures this harness, so time moves only when
  // a test advances the clock, and a harness must stay at one address for its whole life.
  MainQueueTestClock clock;
  // One progress and completion pair for each run that really started, in start order. A start the
  // presenter ignores adds no entry.
  std::vector<std::pair<ShootingTransferPresenter::Progress, ShootingTransferPresenter::Completion>> runs;
  std::shared_ptr<ShootingTransferPresenter> presenter;
  std::vector<std::set<std::string>> trashed;

  Harness() {
    presenter = ShootingTransferPresenter::create(std::make_shared<RecordingServices>(*this),
                                                  [this] { return clock.now(); });
  }
  // Drains the main queue after the report, so whatever the presenter posts there is applied
  // before the caller checks the card. An index without a started run throws from at().
  void report(std::size_t run, Phase phase, std::string name, std::int64_t completed, std::int64_t bytes) {
    runs.at(run).first({phase, std::move(name), completed, 3, bytes, 100});
    MainQueue::runUntilIdle();
  }
  // Valid only while a card is shown. After a reset or a removal the snapshot is empty, and tests
  // must look at the optional itself.
  const ShootingTransferSnapshot& shown() const { return *presenter->snapshot.value(); }
};

std::shared_ptr<ShootingImportCancellation> RecordingServices::startTransfer(
    const UUID&, const UUID&, std::vector<std::string>, ShootingTransferPresenter::Progress p,
    ShootingTransferPresenter::Completion c) {
  h_.runs.emplace_back(std::move(p), std::move(c));
  return std::make_shared<ShootingImportCancellation>();
}

void RecordingServices::trashPhotos(const std::set<std::string>& ids) {
  h_.trashed.push_back(ids);
}

// Sources are named s0, s1 and so on, so report(2) holds s0 and s1 plus one skipped file. The
// requested count stays 3 whatever the test passed to start.
LibraryShootTransferReport report(std::size_t transferred, bool cancelled = false) {
  LibraryShootTransferReport r;
  r.requested = 3;
  for (std::size_t i = 0; i < transferred; ++i) {
    std::string source = "s";
    source += std::to_string(i);
    r.transferred.push_back({source, "d"});
  }
  r.skipped = {"skipped.jpg"};
  r.transferredBytes = 42;
  r.cancelled = cancelled;
  return r;
}

TEST(ShootingTransferPresenter, OneRunAtATimeThinnedProgressAndCountsOfTheTransferredOnly) {
  Harness h;
  h.presenter->start(UUID::random(), UUID::random(), {"a", "b", "c"}, false);
  EXPECT_EQ(h.shown().phase, Phase::preparing);
  EXPECT_EQ(h.shown().destinationName, "Target");
  EXPECT_EQ(h.shown().total, 3);
  h.presenter->start(UUID::random(), UUID::random(), {"x"}, false);
  EXPECT_EQ(h.runs.size(), 1u) << "a start over a running transfer is ignored";

  h.report(0, Phase::copying, "a.jpg", 1, 0);
  h.report(0, Phase::copying, "a.jpg", 1, 10);  // a chunk within 0.1 s: dropped
  EXPECT_EQ(h.shown().transferredBytes, 0);
  // The limit is inclusive: exactly 100 ms after the previous report is enough for the next one to
  // show.
  h.clock.advance(std::chrono::milliseconds(100));
  h.report(0, Phase::copying, "a.jpg", 1, 20);
  EXPECT_EQ(h.shown().transferredBytes, 20);
  h.presenter->cancel();
  h.report(0, Phase::copying, "a.jpg", 1, 30);
  EXPECT_EQ(h.shown().phase, Phase::cancelling) << "a chunk report after cancel still shows cancelling";

  // Cancelling does not close the run; only the completion does. It is called without draining the
  // main queue, so the presenter has to apply it before returning.
  h.runs[0].second(report(2));
  EXPECT_EQ(h.shown().phase, Phase::finished);
  EXPECT_EQ(h.shown().completed, 2) << "skipped photos are not counted";
  EXPECT_EQ(h.shown().skippedCount, 1);
  EXPECT_EQ(h.shown().totalBytes, 42);
  EXPECT_FALSE(h.presenter->liveSwitchSessionID.value()) << "an existing target is never offered";
}

TEST(ShootingTransferPresenter, TheSwitchIsOfferedOnlyForANewTargetThatReceivedPhotos) {
  struct Case {
    bool offer;
    std::size_t transferred;
    bool cancelled;
    bool offered;
  };
  // The last three rows each break one condition: nothing transferred, run cancelled, offer not
  // asked for. The first row shows that a skipped photo alone does not prevent the offer.
  const Case cases[] = {
      {true, 1, false, true}, {true, 0, false, false}, {true, 2, true, false}, {false, 2, false, false}};
  for (const auto& c : cases) {
    Harness h;
    const UUID target = UUID::random();
    h.presenter->start(UUID::random(), target, {"a"}, c.offer);
    h.runs[0].second(report(c.transferred, c.cancelled));
    EXPECT_EQ(h.presenter->liveSwitchSessionID.value().has_value(), c.offered)
        << c.offer << " " << c.transferred << " " << c.cancelled;
  }
}

TEST(ShootingTransferPresenter, AMoveTrashesOnlyTheSourcePhotosThatWereCopied) {
  Harness h;
  // The first two IDs match the sources that report(2) names. The third is missing from its
  // transferred list, so it must not reach the trash.
  h.presenter->start(UUID::random(), UUID::random(), {"s0", "s1", "skipped"}, false);
  h.runs[0].second(report(2));
  h.presenter->removeFromSource();
  EXPECT_EQ(h.trashed, (std::vector<std::set<std::string>>{{"s0", "s1"}})) << "the skipped photo stays";
  EXPECT_FALSE(h.presenter->snapshot.value()) << "the card goes";

  Harness none;
  none.presenter->start(UUID::random(), UUID::random(), {"a"}, false);
  none.runs[0].second(report(0));
  none.presenter->removeFromSource();
  // The outer list is empty, so trashPhotos was not called at all, not even with an empty set.
  EXPECT_TRUE(none.trashed.empty()) << "nothing copied, nothing trashed";
  EXPECT_FALSE(none.presenter->snapshot.value());
}

TEST(ShootingTransferPresenter, AResetRunNeverComesBack) {
  Harness h;
  // Started with the offer on, so the late completion below, with one photo transferred, would
  // raise a switch offer if the reset run were still listened to.
  h.presenter->start(UUID::random(), UUID::random(), {"a"}, true);
  h.presenter->reset();
  EXPECT_FALSE(h.presenter->snapshot.value());
  EXPECT_FALSE(h.presenter->sourceSessionID());
  // The harness still holds the callbacks of the reset run, so both can arrive late: first a
  // progress report, then the completion.
  h.report(0, Phase::copying, "a.jpg", 1, 5);
  h.runs[0].second(report(1));
  EXPECT_FALSE(h.presenter->snapshot.value());
  EXPECT_FALSE(h.presenter->liveSwitchSessionID.value());
}

}  // namespace
}  // namespace kelmora
