// Guards against an import card that misleads: chunk reports flooding the main thread or a change of
// file held back, a cancel that the card forgets before the run ends, an earlier run's reports or
// completion landing in a newer run's card, counts that do not add up when finished, and a retry that
// copies files twice or runs when nothing failed.
#include "Mac/LiveShooting/ShootingFileImportPresenter.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingImports.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Phase = ShootingImportPhase;

// A run the test drives by hand: it holds the callbacks the presenter gave it.
struct ScriptedRun {
  ShootingFileImportPresenter::Progress progress;
  ShootingFileImportPresenter::Imported imported;
  ShootingFileImportPresenter::Completion completion;
  // Made with the run, so the object that startImport returns is the one the test later asks
  // whether cancel() reached it.
  std::shared_ptr<ShootingImportCancellation> token = std::make_shared<ShootingImportCancellation>();
};

// Runs kept to be driven by hand; no photo has an original to show.
class ScriptedImports : public ShootingFileImportPresenter::Services {
 public:
  // Holds a reference, not a copy: the vector belongs to Harness, which declares it before the
  // presenter, so it is destroyed after the presenter lets go of these services.
  explicit ScriptedImports(std::vector<ScriptedRun>& runs) : runs_(runs) {}
  std::shared_ptr<ShootingImportCancellation> startImport(
      const UUID&, std::vector<fs::path>, std::optional<UUID>, ShootingFileImportPresenter::Progress p,
      ShootingFileImportPresenter::Imported i, ShootingFileImportPresenter::Completion c) override {
    // Three values for four members: the token falls back to its own initializer, which gives each
    // run a separate one. Runs are appended in the order of start() calls, so index 0 is the first
    // start.
    runs_.push_back({std::move(p), std::move(i), std::move(c)});
    return runs_.back().token;
  }
  std::optional<fs::path> originalURL(const UUID&, std::string_view) override { return std::nullopt; }
  void presentLiveOriginals(std::vector<LiveOriginalArrival>) override {}

 private:
  std::vector<ScriptedRun>& runs_;
};

struct Harness {
  // Members are destroyed in reverse order. The subscription goes first, then the presenter, and
  // only then the vectors and the clock that their callbacks use through `this`.
  MainQueueTestClock clock;
  std::vector<ScriptedRun> runs;
  std::vector<ShootingImportSnapshot> shown;  // every published snapshot, in order
  std::shared_ptr<ShootingFileImportPresenter> presenter;
  Subscription subscription;

  Harness() {
    // The presenter reads time from the test clock, so time stands still between reports unless
    // the test advances it. The lambdas capture `this`, so a Harness must stay where it was built.
    presenter = ShootingFileImportPresenter::create(std::make_shared<ScriptedImports>(runs),
                                                    [this] { return clock.now(); });
    subscription = presenter->snapshot.subscribe(
        [this](const std::optional<ShootingImportSnapshot>& s) {
          // An absent snapshot is not recorded, so shown.size() counts published cards.
          if (s) shown.push_back(*s);
        },
        {.skipFirst = true});
  }

  // Sends one progress value through the callback of the given run, with the file total fixed at 1
  // and the last value at 3 MiB. An index that has not been started throws from at().
  void report(std::size_t run, Phase phase, std::string name, std::int64_t completed, std::int64_t bytes) {
    runs.at(run).progress({phase, std::move(name), completed, 1, bytes, 3 << 20});
    // Drains the main queue, so whatever the presenter posted there has landed before the test
    // looks at `shown`.
    MainQueue::runUntilIdle();
  }
};

TEST(ShootingFileImportPresenter, ChunkReportsAreThinnedOnTheClockWhileEveryChangePassesAtOnce) {
  Harness h;
  h.presenter->start(UUID::random(), {"/picked"}, std::nullopt);
  ASSERT_EQ(h.shown.size(), 1u);
  EXPECT_EQ(h.shown.back().phase, Phase::preparing);

  // The clock has not moved since start(), yet this passes because the phase changes from
  // preparing to copying. The next report passes because the name changes.
  h.report(0, Phase::copying, "", 0, 0);
  h.report(0, Phase::copying, "big.mov", 1, 0);
  h.report(0, Phase::copying, "big.mov", 1, 1 << 20);  // the same file within 0.1 s: dropped
  // The 0.1 s counts from the last report shown, not from the last one received: 60 ms is too
  // early, while 60 + 50 = 110 ms is enough.
  h.clock.advance(std::chrono::milliseconds(60));
  h.report(0, Phase::copying, "big.mov", 1, 2 << 20);  // still within 0.1 s of the last one shown
  h.clock.advance(std::chrono::milliseconds(50));
  h.report(0, Phase::copying, "big.mov", 1, 3 << 20);  // 0.11 s on: shown
  std::vector<std::int64_t> bytes;
  for (const auto& s : h.shown) bytes.push_back(s.transferredBytes);
  // Four cards: preparing, the change to copying, the change to big.mov, and the chunk at 0.11 s.
  // The 1 MiB and 2 MiB reports left no trace, and the newest value is the one that counts.
  EXPECT_EQ(bytes, (std::vector<std::int64_t>{0, 0, 0, 3 << 20}));
  EXPECT_EQ(h.shown.back().currentName, "big.mov");
  EXPECT_EQ(h.shown.back().totalFiles, 1);

  // The queue is not drained between this call and the check, so the cancelling card must be
  // published inside cancel() itself.
  h.presenter->cancel();
  EXPECT_EQ(h.shown.back().phase, Phase::cancelling) << "at once";
  EXPECT_TRUE(h.runs[0].token->isCancelled());
  // Twice the thinning interval, so the clock would let the next report through. What keeps the
  // card on cancelling must be the cancel itself.
  h.clock.advance(std::chrono::milliseconds(200));
  h.report(0, Phase::copying, "big.mov", 1, 3 << 20);  // a late chunk report of the copy
  EXPECT_EQ(h.shown.back().phase, Phase::cancelling) << "until the run ends";

  ShootingFileImportReport report;
  report.cancelled = true;
  // Called directly on the test's thread and checked without draining the queue, so a completion
  // delivered there has to update the card at once.
  h.runs[0].completion(report);
  EXPECT_EQ(h.shown.back().phase, Phase::finished);
  EXPECT_TRUE(h.shown.back().cancelled);
  const auto count = h.shown.size();
  // A new file name passes the thinning at once during a run, as big.mov did above. An unchanged
  // count therefore means the report was refused because its run is over.
  h.report(0, Phase::copying, "late", 1, 0);
  EXPECT_EQ(h.shown.size(), count) << "late reports of a finished run change nothing";
}

TEST(ShootingFileImportPresenter, AnEarlierRunsReportsAndCompletionNeverReachANewerRunsCard) {
  Harness h;
  h.presenter->start(UUID::random(), {"/first"}, std::nullopt);
  // Starts while the first run is still open. Both sets of callbacks stay alive in `runs`, so the
  // test can fire the old ones after the new card is up.
  h.presenter->start(UUID::random(), {"/second"}, std::nullopt);
  h.report(0, Phase::copying, "old.jpg", 1, 10);
  ShootingFileImportReport old;
  old.skippedNames = {"old.jpg"};
  h.runs[0].completion(old);
  // Had the old report come through, the phase would be copying; had the old completion, it would
  // be finished.
  EXPECT_EQ(h.shown.back().phase, Phase::preparing);

  h.report(1, Phase::copying, "new.jpg", 1, 10);
  EXPECT_EQ(h.shown.back().currentName, "new.jpg");
  ShootingFileImportReport report;
  report.imported.resize(1);
  // b.jpg fails twice for different reasons. The failure list keeps all three lines, while the
  // file count takes each name once, so the total is 5 and not 6.
  report.failures = {{"a.jpg", "copy"}, {"b.jpg", "copy"}, {"b.jpg", "empty"}};
  report.skippedNames = {"x.jpg", "x.mov"};
  report.transferredBytes = 10;
  h.runs[1].completion(report);
  const auto& done = h.shown.back();
  EXPECT_EQ(done.phase, Phase::finished);
  EXPECT_EQ(done.completedFiles, 5) << "1 imported + 2 skipped + 2 distinct failed names";
  EXPECT_EQ(done.totalFiles, 5);
  EXPECT_EQ(done.importedCount, 1);
  EXPECT_EQ(done.skippedCount, 2);
  EXPECT_EQ(done.failures.size(), 3u);
  // The progress report gave 3 MiB as its last value; the finished card takes its total from the
  // 10 bytes the run says it transferred.
  EXPECT_EQ(done.totalBytes, 10);
  EXPECT_FALSE(done.showFailures);
  h.presenter->toggleFailures();
  EXPECT_TRUE(h.presenter->snapshot.value()->showFailures);
}

// StoreImports and the fixture need each other: the fixture creates the services, and the services
// use the fixture's store. The method bodies therefore follow the fixture's definition.
class ShootingFileImportPresenterOverStore;

// The imports of the fixture's real store, with the photos handed over recorded (each file must exist).
class StoreImports : public ShootingFileImportPresenter::Services {
 public:
  explicit StoreImports(ShootingFileImportPresenterOverStore& f) : f_(f) {}
  std::shared_ptr<ShootingImportCancellation> startImport(
      const UUID& id, std::vector<fs::path> urls, std::optional<UUID> group,
      ShootingFileImportPresenter::Progress progress, ShootingFileImportPresenter::Imported imported,
      ShootingFileImportPresenter::Completion completion) override;
  std::optional<fs::path> originalURL(const UUID& id, std::string_view name) override;
  void presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals) override;

 private:
  ShootingFileImportPresenterOverStore& f_;
};

class ShootingFileImportPresenterOverStore : public ::testing::Test {
  // The fields below are protected, and StoreImports, which is not derived from the fixture, reads
  // the store and writes the records.
  friend class StoreImports;

 protected:
  void SetUp() override {
    auto shooting = test::makeShooting("Target", 2'000);
    sessionID = shooting.sessionID;
    // The shooting file is put on disk before the store is constructed, so the store finds it when
    // it opens the library.
    test::placeShooting(dir.path(), shooting);
    store = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{dir.path(), std::nullopt});
    presenter = ShootingFileImportPresenter::create(std::make_shared<StoreImports>(*this));
  }
  // Thumbnail work may still be queued when a test ends. It is flushed here because the temporary
  // folders disappear when the members are destroyed, right after this.
  void TearDown() override { test::flush(ShootingThumbnailStore::queue()); }

  // False before the first start and after a dismissal as well, since there is no snapshot then.
  bool finished() const {
    return presenter->snapshot.value() && presenter->snapshot.value()->phase == Phase::finished;
  }

  test::TempDir dir;
  testing::ImageFixtures fixtures;
  UUID sessionID;
  std::unique_ptr<LiveShootingStore> store;
  std::shared_ptr<ShootingFileImportPresenter> presenter;
  std::vector<std::string> presented;
  int handOvers = 0;
  // Selects the path in startImport, so a test must set it before it calls start().
  bool runsBeforeTheMainQueue = false;
};

std::shared_ptr<ShootingImportCancellation> StoreImports::startImport(
    const UUID& id, std::vector<fs::path> urls, std::optional<UUID> group,
    ShootingFileImportPresenter::Progress progress, ShootingFileImportPresenter::Imported imported,
    ShootingFileImportPresenter::Completion completion) {
  // The normal path: the store runs the import itself and the callbacks go to it unchanged.
  if (!f_.runsBeforeTheMainQueue) {
    return f_.store->imports().startImageImport(id, std::move(urls), group, std::move(progress),
                                                std::move(imported), std::move(completion));
  }
  // The whole run commits before the main queue runs again, as a busy main thread would see it.
  auto cancellation = std::make_shared<ShootingImportCancellation>();
  // Capturing by reference is sound because join() waits for the thread before this frame ends.
  // Progress and imported are called from the worker thread while the calling thread is blocked.
  std::thread([&] {
    auto report = f_.store->imports().performImageImport(id, urls, group, *cancellation, progress, imported);
    // This block outlives the frame, so it copies the report and the completion. It can run only
    // after startImport has returned, when the main queue turns again.
    DispatchQueue::main().async([report, completion] { completion(report); });
  }).join();
  // The run is already over when the presenter receives this token.
  return cancellation;
}

std::optional<fs::path> StoreImports::originalURL(const UUID& id, std::string_view name) {
  return f_.store->places().originalURL(id, name);
}

void StoreImports::presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals) {
  ++f_.handOvers;
  for (const auto& arrival : arrivals) {
    EXPECT_TRUE(fs::exists(arrival.fileURL));
    EXPECT_EQ(arrival.select, std::nullopt) << "the workspace's rule for a manual batch decides";
    EXPECT_EQ(arrival.sourceIdentity, "") << "an import is a manual batch, never a live capture";
    f_.presented.push_back(arrival.photoID);
  }
}

// The filmstrip must keep up with the disk: every photo committed while the main queue was busy
// reaches it in one hand-over, not one main-queue turn (and one copy of the filmstrip) per photo.
TEST_F(ShootingFileImportPresenterOverStore, PhotosCommittedWhileTheMainQueueWasBusyArriveInOneHandOver) {
  std::vector<fs::path> picked;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) picked.push_back(fixtures.twoTone(name));
  runsBeforeTheMainQueue = true;
  presenter->start(sessionID, picked, std::nullopt);
  ASSERT_TRUE(test::runMainUntil([&] { return finished(); }));
  // A further hand-over could still be queued when the card reads finished; draining the queue
  // makes the count below final.
  MainQueue::runUntilIdle();
  EXPECT_EQ(handOvers, 1);
  std::vector<std::string> stored;
  const auto shooting = store->session(sessionID);
  ASSERT_TRUE(shooting);
  for (const auto& photo : shooting->photos) {
    if (photo.origin == LiveShootingPhotoOrigin::fileImport) stored.push_back(photo.photoID);
  }
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(presented, stored) << "every committed photo, in the order of the shooting";
}

TEST_F(ShootingFileImportPresenterOverStore, ARetryRunsTheWholeSelectionAgainAndCopiesOnlyWhatFailed) {
  const fs::path folder = fixtures.folder() / "picked";
  fs::create_directories(folder);
  fs::copy_file(fixtures.twoTone("a.jpg"), folder / "a.jpg");
  fs::copy_file(fixtures.twoTone("b.jpg"), folder / "b.jpg");
  ASSERT_TRUE(FileSystem::writeAtomically(folder / "c.jpg", std::string_view()));
  int dismissed = 0;
  // The selection is the folder, not its files, so the retry lists the folder again and sees what
  // it holds by then.
  presenter->start(sessionID, {folder}, std::nullopt, [&] { ++dismissed; });
  ASSERT_TRUE(test::runMainUntil([&] { return finished(); }));
  // The hand-over of photos is waited for separately, because it need not have arrived when the
  // card reads finished.
  ASSERT_TRUE(test::runMainUntil([&] { return presented.size() == 2; }));
  EXPECT_EQ(presenter->snapshot.value()->importedCount, 2);
  EXPECT_EQ(presenter->snapshot.value()->failures,
            (std::vector<ShootingImportFailureLine>{{"c.jpg", "empty"}}));

  // Same name, now with real content. The retry meets a.jpg and b.jpg as already imported (2
  // skipped) and copies c.jpg (1 imported), which makes 3 photos rather than 5.
  fs::copy_file(fixtures.twoTone("c.jpg"), folder / "c.jpg", fs::copy_options::overwrite_existing);
  presenter->retryFailed();
  // The phase must change inside retryFailed(). Otherwise finished() below would accept the first
  // run's card and the wait would end too early.
  EXPECT_EQ(presenter->snapshot.value()->phase, Phase::preparing);
  ASSERT_TRUE(test::runMainUntil([&] { return finished(); }));
  EXPECT_EQ(presenter->snapshot.value()->importedCount, 1);
  EXPECT_EQ(presenter->snapshot.value()->skippedCount, 2);
  EXPECT_EQ(store->session(sessionID)->photos.size(), 3u);

  presenter->retryFailed();  // nothing failed this time
  EXPECT_EQ(presenter->snapshot.value()->phase, Phase::finished);
  presenter->dismiss();
  presenter->dismiss();
  EXPECT_FALSE(presenter->snapshot.value());
  EXPECT_EQ(dismissed, 1) << "the caller's onDismiss runs once";
}

}  // namespace
}  // namespace kelmora
