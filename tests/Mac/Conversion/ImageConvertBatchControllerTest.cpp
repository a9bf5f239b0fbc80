// Guards against the conversion batch listing RAW, hidden or duplicate files, probing them on the main
// queue, converting two files at once, miscounting a run, losing the cancel of a run, showing a phase
// that went backwards, revealing outputs that no longer exist, or keeping a thumbnail of every listed
// file for ever.
#include "Mac/Conversion/ImageConvertBatchController.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Mac/Conversion/ImageConvertTexts.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Conversion/ConversionFixtures.hpp"
#include "tests/Mac/Conversion/ConversionTestTools.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using Status = ImageConvertItemStatus;
using P = ImageConvertExportPhase;
using Result = ImageConvertEngine::Result;

// Drives a real controller from the test's thread, which stands in for the main queue: work posted
// there runs while MainQueue::runUntil is turning. Between such calls the controller's state
// stands still, so a test can look at what a call changed at once and what arrives later.
class ImageConvertBatchControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { batch = ImageConvertBatchController::create(); }

  // False means the run was still going after 20 seconds, so callers assert on it before they look
  // at results.
  bool runToEnd() {
    return MainQueue::runUntil([&] { return !*batch->isRunning; }, 20s);
  }

  // Adds the files and drives the main queue until they are listed.
  void add(const std::vector<std::filesystem::path>& urls) {
    batch->addURLs(urls);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !*batch->isAddingFiles; }, 20s));
  }

  // One status for each listed item, in list order, so a whole run can be compared at once.
  std::vector<Status> statuses() const {
    std::vector<Status> out;
    for (const auto& item : *batch->items) out.push_back(item.status);
    return out;
  }

  // A job for a listed file whose build gives `result` (or runs `build` when given).
  ImageConvertJobSource fakeJob(const std::filesystem::path& url, Result result,
                                ImageConvertJobSource::Build build = {}) {
    ImageConvertJobSource job;
    job.displayName = url.filename().string();
    job.destinationDirectory = dir.path();
    // The URL ties the job to its listed item, whose row shows the job's status.
    job.standaloneURL = url;
    // Without a `build`, the job ignores its cancel check and phase callback and returns `result`
    // at once. With one, `result` is not used.
    job.build =
        build ? build : ImageConvertJobSource::Build([result](const auto&, const auto&) { return result; });
    return job;
  }

  // Writes img0.jpg, img1.jpg and so on as real JPEGs, since adding probes each file and rejects
  // one it cannot read. Fake jobs need listed items too, because their outcomes are shown on those
  // rows.
  void listFiles(int n) {
    std::vector<std::filesystem::path> urls;
    for (int i = 0; i < n; ++i) {
      urls.push_back(dir / ("img" + std::to_string(i) + ".jpg"));
      testing::writeImageFile(*testing::patternBitmap(24, 16), urls.back());
    }
    add(urls);
    ASSERT_EQ(batch->items->size(), static_cast<std::size_t>(n));
  }

  // No file is written at `out`. Tests that use this look at statuses and counts and not at the
  // folder.
  static Result ok(const std::filesystem::path& out) { return Result{out, 10, 4, 4, std::nullopt, 0.92}; }
  static Result failure(ImageConvertError e) { return Result{std::nullopt, 0, 0, 0, e, std::nullopt}; }

  // Declared before `batch`, so the controller is let go before its folder is deleted.
  test::TempDir dir;
  std::shared_ptr<ImageConvertBatchController> batch;
};

// The folder holds two good images (one in a subfolder), two hidden ones, three RAW names and two
// files that are no images. Expected are 2 items, 3 RAW rejects and 2 other rejects; the hidden
// files are passed over without being counted.
TEST_F(ImageConvertBatchControllerTest, AddingFilesCountsRejectsAndSkipsDuplicates) {
  std::filesystem::create_directories(dir / "drop/sub");
  std::filesystem::create_directories(dir / "drop/.hidden");
  testing::writeImageFile(*testing::patternBitmap(20, 10), dir / "drop/a.jpg");
  testing::writeImageFile(*testing::patternBitmap(10, 20), dir / "drop/sub/b.png", true);
  testing::writeImageFile(*testing::patternBitmap(10, 20), dir / "drop/.hidden/c.jpg");
  testing::writeImageFile(*testing::patternBitmap(10, 20), dir / "drop/.d.jpg");
  // Nothing in a single byte marks a file as RAW, so the name has to decide, in upper or lower
  // case.
  for (const char* name : {"x.CR3", "y.dng", "z.NEF"}) testing::writeFile(dir / "drop" / name, {1});
  for (const char* name : {"notes.txt", "broken.jpg"}) testing::writeFile(dir / "drop" / name, {1});

  batch->addURLs({dir / "drop"});
  // Checked before the main queue turns: the adding flag is set within the call, the items are not
  // there yet.
  EXPECT_TRUE(*batch->isAddingFiles);
  EXPECT_TRUE(batch->items->empty()) << "the files are probed off the main queue";
  ASSERT_TRUE(MainQueue::runUntil([&] { return !*batch->isAddingFiles; }, 20s));
  ASSERT_EQ(batch->items->size(), 2u);
  // Thumbnails are a second stage that can finish after the items are listed, hence a wait of its
  // own.
  ASSERT_TRUE(MainQueue::runUntil(
      [&] {
        return std::all_of(batch->items->begin(), batch->items->end(),
                           [&](auto& i) { return bool(batch->listThumbnails().peek(i.id)); });
      },
      20s));
  std::set<std::string> names;
  for (const auto& item : *batch->items) {
    names.insert(item.info.filename);
    // The id is built from the file's path, which is what makes a second add of the same file
    // recognisable.
    EXPECT_EQ(item.id, "file:" + item.url.string());
    auto thumbnail = batch->listThumbnails().peek(item.id);
    ASSERT_TRUE(thumbnail);
    EXPECT_LE(std::max(thumbnail->width(), thumbnail->height()), 128);
  }
  EXPECT_EQ(names, (std::set<std::string>{"a.jpg", "b.png"}));
  EXPECT_EQ(*batch->importNotice, ImageConvertTexts::count("image_convert.import.rejected_raw", 3) + " " +
                                      ImageConvertTexts::count("image_convert.import.rejected_other", 2));

  // "drop/./a.jpg" is the same file as "drop/a.jpg". Duplicates go unmentioned when there are
  // rejects to report, and the rejects count again because they were never listed: 3 and 2 as
  // before.
  add({dir / "drop/./a.jpg", dir / "drop"});
  EXPECT_EQ(batch->items->size(), 2u);
  EXPECT_EQ(*batch->importNotice, ImageConvertTexts::count("image_convert.import.rejected_raw", 3) + " " +
                                      ImageConvertTexts::count("image_convert.import.rejected_other", 2));
  // With a duplicate alone there is nothing new and nothing rejected, which has its own notice.
  add({dir / "drop/a.jpg"});
  EXPECT_EQ(*batch->importNotice, ImageConvertTexts::text("image_convert.import.none"));
  add({dir / "drop/x.CR3"});
  EXPECT_EQ(*batch->importNotice, ImageConvertTexts::count("image_convert.import.rejected_raw", 1));
  // An empty add clears the notice left by the one before.
  add({});
  EXPECT_FALSE(*batch->importNotice);
}

// Each add once started a thread per processor to probe its files, so several quick adds ran several
// times as many probes as the process has processors. Every add shares the controller's lanes.
TEST_F(ImageConvertBatchControllerTest, QuickAddsProbeOnOneSetOfLanes) {
  constexpr unsigned kLanes = 2;
  std::mutex mutex;
  std::condition_variable changed;
  int inFlight = 0, most = 0;
  bool open = false;
  // A probe that waits at a gate. Each one counts itself in, records the highest number inside and
  // sleeps until `open`. Waiting gives up the mutex, so others can enter meanwhile, and the real
  // probe runs outside the lock.
  auto gated = [&](const std::filesystem::path& url) {
    {
      std::unique_lock lock(mutex);
      most = std::max(most, ++inFlight);
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
      --inFlight;
    }
    return ImageConvertEngine::probeSource(url);
  };
  // Replaces the controller from SetUp with one whose two lanes use the gated probe.
  batch = ImageConvertBatchController::create(ImageConvertProbeLanes::create(kLanes, gated));
  std::vector<std::vector<std::filesystem::path>> adds(3);
  for (int a = 0; a < 3; ++a) {
    for (int i = 0; i < 4; ++i) {
      adds[a].push_back(dir / fmt::format("add{}-{}.jpg", a, i));
      testing::writeImageFile(*testing::patternBitmap(24, 16), adds[a].back());
    }
  }
  // Three adds of four files, back to back with no turn of the main queue between them: 12 probes
  // want to run on 2 lanes.
  for (const auto& urls : adds) batch->addURLs(urls);
  {
    std::unique_lock lock(mutex);
    // The gate stays shut until two probes are inside together. That proves the lanes work in
    // parallel, and the check on `most` after the run shows that no third one joined them.
    ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return inFlight == static_cast<int>(kLanes); }));
    open = true;
    changed.notify_all();
  }
  ASSERT_TRUE(MainQueue::runUntil([&] { return !*batch->isAddingFiles; }, 20s));
  EXPECT_EQ(most, static_cast<int>(kLanes));
  std::vector<std::string> names;
  for (const auto& item : *batch->items) names.push_back(item.info.filename);
  std::vector<std::string> expected;
  for (const auto& urls : adds)
    for (const auto& url : urls) expected.push_back(url.filename().string());
  // Sorted because probes can finish in any order. `expected` needs no sorting: its names already
  // ascend from add0-0.jpg to add2-3.jpg.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected) << "every file of every add is listed once";
}

TEST_F(ImageConvertBatchControllerTest, ShootingEntriesAreKeyedAndGetThumbnailsLater) {
  const auto session = UUID::random();
  ImageConvertShootingListEntry entry{"P1", session, "Shoot", dir / "p1.heic", {}, nullptr};
  ImageConvertShootingListEntry orphan{"P2", std::nullopt, "Shoot", dir / "p2.heic", {}, nullptr};
  // `entry` is passed twice and listed once. The key joins session and photo, with "none" in place
  // of a missing session, so equal photo ids from different shootings stay apart.
  auto added = batch->addShootingEntries({entry, entry, orphan});
  EXPECT_EQ(added, (std::vector<std::string>{"shooting:" + session.string() + ":P1", "shooting:none:P2"}));
  EXPECT_TRUE(batch->containsShootingItems());

  int asked = 0;
  auto picture = testing::patternBitmap(4, 4);
  // Set after the entries were listed without thumbnails, so the pictures have to come from a
  // later try. Null means that there is no picture yet, and the row stays without one.
  batch->thumbnailProvider = [&](const std::string& id) -> ImageBitmapRef {
    ++asked;
    return id == "P1" ? picture : nullptr;
  };
  ASSERT_TRUE(MainQueue::runUntil([&] { return asked >= 4; }, 5s));
  EXPECT_EQ(batch->listThumbnails().peek((*batch->items)[0].id), picture);
  EXPECT_FALSE(batch->listThumbnails().peek((*batch->items)[1].id));
  EXPECT_EQ(asked, 4) << "a try after the thumbnail arrived does not ask again";

  EXPECT_EQ(batch->validateDestinationForConvert(std::nullopt),
            ImageConvertTexts::text("image_convert.destination.shooting_required"));
  // A folder is given this time, and the run is still refused with a notice: a standalone start
  // does not take a list that holds shooting entries.
  batch->startStandalone(ImageConvertSettings::highQuality(), dir.path());
  EXPECT_FALSE(*batch->isRunning);
  EXPECT_EQ(*batch->importNotice, ImageConvertTexts::text("image_convert.destination.shooting_required"));
}

// 800 thumbnails of 128 x 85 pixels at 4 bytes need about 35 MB, more than the cache may hold. The
// test walks the rows like a scrolling list and checks that pictures are made on request and
// dropped again.
TEST_F(ImageConvertBatchControllerTest, ListThumbnailsStayWithinTheirBudgetAndComeBackWhenAskedFor) {
  // More files than the cache holds thumbnails of (a 128 x 85 thumbnail is about 43 KB).
  const auto first = dir / "drop" / "IMG_0000.jpg";
  std::filesystem::create_directories(first.parent_path());
  testing::writeImageFile(*testing::patternBitmap(300, 200), first);
  const std::size_t files = 800;
  // Copying one encoded file is cheaper than encoding 800. The loop starts at 1 because
  // IMG_0000.jpg is the source.
  for (std::size_t i = 1; i < files; ++i) {
    std::filesystem::copy_file(first, dir / "drop" / fmt::format("IMG_{:04}.jpg", i));
  }
  add({dir / "drop"});
  ASSERT_EQ(batch->items->size(), files);
  const auto& held = batch->listThumbnails();
  // Scrolled through from top to bottom: each row painted gets its thumbnail (made off the caller's
  // thread), while the cache never holds more than its budget and lets the rows left behind go.
  std::size_t missed = 0;
  for (const auto& item : *batch->items) {
    // The call is itself the request: a miss returns null and has the thumbnail made. The wait
    // below uses peek, which just looks for its arrival.
    if (batch->listThumbnail(item.id)) continue;
    ++missed;
    // Read before the wait, so that the rise can be seen once the thumbnail is in.
    const auto revision = *batch->thumbnailRevision;
    ASSERT_TRUE(MainQueue::runUntil([&] { return bool(held.peek(item.id)); }, 20s)) << item.id;
    EXPECT_GT(*batch->thumbnailRevision, revision) << "rows are told to repaint";
    // Checked after each arrival, because a cache that overshot and shrank later would pass a
    // single check at the end.
    ASSERT_LE(held.byteCount(), held.byteBudget());
  }
  // Were each thumbnail held from the start, the loop would have skipped its checks on all rows.
  EXPECT_GT(missed, 0u) << "the rows further down were not made at once";
  EXPECT_LT(held.count(), files);
  const std::string top = batch->items->front().id, last = batch->items->back().id;
  EXPECT_FALSE(held.peek(top)) << "the least recently painted row gave its thumbnail up";
  // The row painted last is still held, and asking for it returns the very same bitmap.
  EXPECT_EQ(batch->listThumbnail(last), held.peek(last));

  batch->remove({last});
  EXPECT_FALSE(held.peek(last)) << "a removed row's thumbnail goes with it";
  batch->clearAll();
  EXPECT_EQ(held.count(), 0u);
}

// Runs the real conversion, from the refusal without a destination to clearing the finished list.
TEST_F(ImageConvertBatchControllerTest, StandaloneRunConvertsEveryFileAndOffersToClear) {
  listFiles(2);
  auto settings = ImageConvertSettings::highQuality();
  batch->startStandalone(settings, std::nullopt);
  EXPECT_EQ(*batch->importNotice, ImageConvertTexts::text("image_convert.destination.required"));
  EXPECT_FALSE(*batch->isRunning);

  // A folder of its own, so the listing below shows the outputs without the sources, which have
  // the same names.
  std::filesystem::create_directory(dir / "out");
  batch->startStandalone(settings, dir / "out");
  // Running state is set inside the start call, before any job can have been recorded on the main
  // queue.
  EXPECT_TRUE(*batch->isRunning);
  EXPECT_EQ(*batch->uiPhase, ImageConvertExportUIPhase::running);
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(statuses(), (std::vector<Status>{Status::succeeded, Status::succeeded}));
  EXPECT_EQ(*batch->finishKind, ImageConvertExportFinishKind::allSucceeded);
  EXPECT_EQ(*batch->uiPhase, ImageConvertExportUIPhase::finished);
  EXPECT_TRUE(*batch->offerClearCompletedRun);
  EXPECT_EQ(testing::folderNames(dir / "out"), (std::vector<std::string>{"img0.jpg", "img1.jpg"}));
  EXPECT_EQ((*batch->items)[0].statusDetail, "img0.jpg");
  EXPECT_EQ((*batch->runResult)->outputPaths.size(), 2u);
  EXPECT_EQ(batch->progress->completed, 2);
  EXPECT_EQ(*batch->destinationFolderURL, dir / "out");

  // The recorder takes the place of Finder and notes each request, so the test can count them.
  auto recorder = std::make_shared<ImageConvertFinderRevealRecorder>();
  batch->finderReveal = recorder;
  batch->revealCompletedOutputsInFinder();
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].folder, dir / "out");
  // With outputs and folder gone, a second reveal must not reach Finder: the call count stays at 1
  // and a message appears instead.
  std::filesystem::remove_all(dir / "out");
  batch->revealCompletedOutputsInFinder();
  EXPECT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(*batch->finderRevealMessage,
            ImageConvertTexts::text("image_convert.footer.destination_unavailable"));

  // Clearing the finished run empties the list and withdraws the offer to clear it.
  batch->clearCompletedRunEntries();
  EXPECT_TRUE(batch->items->empty());
  EXPECT_FALSE(*batch->offerClearCompletedRun);
}

TEST_F(ImageConvertBatchControllerTest, AFailingJobIsCountedAndTheRunGoesOn) {
  listFiles(3);
  const auto items = *batch->items;
  batch->resetItemStatusesForNewRun();
  // One success and two kinds of failure. An unreachable size limit has a status of its own but
  // counts as failed like the decode error: 3 completed = 1 succeeded + 2 failed.
  batch->runBatch({fakeJob(items[0].url, ok(dir / "a.jpg")),
                   fakeJob(items[1].url, failure(ImageConvertError::decodeFailed)),
                   fakeJob(items[2].url, failure(ImageConvertError::sizeLimitUnreachable))});
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(statuses(),
            (std::vector<Status>{Status::succeeded, Status::failed, Status::sizeLimitUnreachable}));
  EXPECT_EQ((*batch->items)[1].statusDetail, ImageConvertTexts::text("image_convert.status.failed"));
  const auto& p = *batch->progress;
  EXPECT_EQ((std::tuple{p.completed, p.succeeded, p.failed}),
            (std::tuple<std::int64_t, std::int64_t, std::int64_t>{3, 1, 2}));
  // img2.jpg is the later of the two failures; img1.jpg failed before it.
  EXPECT_EQ(p.lastFailedFilename, "img2.jpg");
  EXPECT_EQ(*batch->finishKind, ImageConvertExportFinishKind::partial);
  // The offer to clear belongs to a run without failures, so the failed rows stay in view here.
  EXPECT_FALSE(*batch->offerClearCompletedRun);
  // Compared with literal text, which pins both numbers and the file name put into the summary.
  EXPECT_EQ(*batch->lastSummary, "1 of 3 images converted.\n\u201cimg2.jpg\u201d could not be converted.");
}

TEST_F(ImageConvertBatchControllerTest, CancelDuringTheSecondJobStopsTheRun) {
  listFiles(4);
  // Atomic, since the jobs count on the run's thread while the test reads on its own.
  std::atomic<int> waiting{0};
  auto waitForCancel = [&](const std::function<bool()>& isCancelled, const ImageConvertPhaseCallback&) {
    // Counted before the loop, so the test can hold its cancel back until the job is really at
    // work.
    ++waiting;
    // Bounded: a broken cancel fails the test instead of hanging it.
    for (int i = 0; i < 2000000 && !isCancelled(); ++i) std::this_thread::yield();
    // If the wait runs out without a cancel, the job reports another error and the status check
    // fails.
    return failure(isCancelled() ? ImageConvertError::cancelled : ImageConvertError::encodeFailed);
  };
  const auto items = *batch->items;
  // Jobs after the second would wait for the cancel too, but the run never starts them.
  batch->runBatch({fakeJob(items[0].url, ok(dir / "a.jpg")), fakeJob(items[1].url, {}, waitForCancel),
                   fakeJob(items[2].url, {}, waitForCancel), fakeJob(items[3].url, {}, waitForCancel)});
  batch->remove({items[0].id});
  EXPECT_EQ(batch->items->size(), 4u) << "removing is refused during a run";
  // Cancelling before the second job is inside would test something else: a run stopped between
  // jobs.
  ASSERT_TRUE(MainQueue::runUntil([&] { return waiting.load() > 0; }, 10s));
  batch->cancelRun();
  ASSERT_TRUE(runToEnd());
  // The job at work and the two not yet started all end as cancelled, while the finished one keeps
  // its success.
  EXPECT_EQ(statuses(), (std::vector<Status>{Status::succeeded, Status::cancelled, Status::cancelled,
                                             Status::cancelled}));
  EXPECT_EQ(waiting.load(), 1) << "no job starts after the cancel";
  // Cancelled jobs are not counted as completed, so just the first one is.
  EXPECT_EQ(batch->progress->completed, 1);
  EXPECT_TRUE(batch->progress->wasCancelled);
  EXPECT_EQ(*batch->finishKind, ImageConvertExportFinishKind::cancelled);
}

// Two jobs converting at once hold two decoded images; a job built before the previous one was recorded
// would show the wrong file as the one at work.
TEST_F(ImageConvertBatchControllerTest, JobsConvertOneAtATimeEachPreparedAndTheOneBeforeRecorded) {
  listFiles(3);
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  // What the controller shows at the moment a job is at work, kept for comparison after the run.
  struct Seen {
    std::int64_t currentIndex;
    std::uint64_t generation;
    std::vector<Status> statuses;
  };
  std::vector<Seen> seen;  // written by the run's thread only, read after the run
  std::mutex entering;
  std::condition_variable entered;
  auto watched = [&](const std::function<bool()>&, const ImageConvertPhaseCallback&) {
    {
      // Counted under the mutex that the wait below uses, so a job already waiting cannot miss the
      // arrival of another.
      std::lock_guard lock(entering);
      mostInside = std::max(mostInside.load(), ++inside);
    }
    entered.notify_all();
    // Controller state belongs to the main queue, so the job reads it there. The blocking call
    // returns because runToEnd keeps that queue turning meanwhile.
    seen.push_back(DispatchQueue::main().sync([&] {
      return Seen{batch->progress->currentIndex, batch->progress->imageGeneration, statuses()};
    }));
    // A second job started beside this one would come in during this wait and end it; one at a time,
    // none does. A wait that ends by itself, not a spin, so a loaded machine cannot stretch the run past
    // its bound.
    {
      std::unique_lock lock(entering);
      // Three jobs wait 300 ms each, about 0.9 seconds together and far below the 20 seconds
      // runToEnd allows.
      entered.wait_for(lock, 300ms, [&] { return inside.load() > 1; });
      --inside;
    }
    return ok(dir / "x.jpg");
  };
  const auto items = *batch->items;
  batch->runBatch({fakeJob(items[0].url, {}, watched), fakeJob(items[1].url, {}, watched),
                   fakeJob(items[2].url, {}, watched)});
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(mostInside.load(), 1);
  ASSERT_EQ(seen.size(), 3u);
  // Row i is what job i must see: the jobs before it recorded as succeeded, itself converting, the
  // rest pending.
  const std::vector<std::vector<Status>> expected{{Status::converting, Status::pending, Status::pending},
                                                  {Status::succeeded, Status::converting, Status::pending},
                                                  {Status::succeeded, Status::succeeded, Status::converting}};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The shown index counts from 1, so job 0 sees 1. The generation rises by one with each job.
    EXPECT_EQ(seen[i].currentIndex, static_cast<std::int64_t>(i) + 1) << "job " << i;
    EXPECT_EQ(seen[i].generation, i + 1) << "job " << i;
    EXPECT_EQ(seen[i].statuses, expected[i]) << "job " << i;
  }
  EXPECT_EQ(batch->progress->completed, 3);
}

TEST_F(ImageConvertBatchControllerTest, ShownPhaseNeverGoesBackAndClearAllKeepsARunning) {
  listFiles(1);
  std::atomic<bool> release{false};
  // Reports scaling after compressing on purpose, a step back that must not be shown, and then
  // attempt 2 of 7. It stays inside until released, so that clearAll meets a job still at work.
  auto reporting = [&](const std::function<bool()>&, const ImageConvertPhaseCallback& onPhase) {
    onPhase(P::compressing, std::nullopt, std::nullopt);
    onPhase(P::scaling, std::nullopt, std::nullopt);
    onPhase(P::optimizingQuality, 2, 7);
    for (int i = 0; i < 2000000 && !release; ++i) std::this_thread::yield();
    return ok(dir / "x.jpg");
  };
  std::vector<P> shown;
  // Subscribed before the run starts, and records a phase just when it differs from the last one,
  // since progress also changes while the phase stays the same.
  auto subscription = batch->progress.subscribe([&](const ImageConvertProgress& p) {
    if (shown.empty() || shown.back() != p.phase) shown.push_back(p.phase);
  });
  batch->runBatch({fakeJob((*batch->items)[0].url, {}, reporting)});
  // The attempt is the last thing the job reports, so once it shows, the earlier phases have been
  // handled too.
  ASSERT_TRUE(MainQueue::runUntil([&] { return batch->progress->qualityAttempt == 2; }, 10s));
  EXPECT_EQ(batch->progress->qualityAttemptMax, 7);
  EXPECT_EQ((*batch->items)[0].phase, P::optimizingQuality);

  // During a run this empties the list without stopping the job, and the interface stays in its
  // running phase.
  batch->clearAll();
  EXPECT_TRUE(batch->items->empty());
  EXPECT_EQ(*batch->uiPhase, ImageConvertExportUIPhase::running);
  release = true;
  ASSERT_TRUE(runToEnd());
  // clearAll reset the progress while the job ran; scaling after compressing was never shown.
  EXPECT_EQ(shown, (std::vector<P>{P::idle, P::preparing, P::compressing, P::optimizingQuality, P::idle}));
  EXPECT_EQ(batch->progress->succeeded, 1) << "a job whose item was cleared still counts";
  // The attempt number belongs to a job at work and is gone when the run has ended.
  EXPECT_FALSE(batch->progress->qualityAttempt);
  // The same call with no run under way does return the interface to the settings.
  batch->clearAll();
  EXPECT_EQ(*batch->uiPhase, ImageConvertExportUIPhase::settings);
}

TEST(ImageConvertFinderRevealLogic, SelectsOpensOrGivesUp) {
  using Kind = ImageConvertFinderRevealLogic::Action::Kind;
  // A pretend file system: `exists` answers from this set, so no real paths are needed. The
  // folders "/b" and "/c" are left out.
  std::set<std::filesystem::path> existing{"/a/1.jpg", "/a/2.jpg", "/b/3.jpg", "/a"};
  auto exists = [&](const std::filesystem::path& p) { return existing.contains(p); };
  using ImageConvertFinderRevealLogic::action;
  // A single output that still exists is selected itself, although its folder is known.
  EXPECT_EQ(action({"/a/1.jpg"}, "/a", exists).kind, Kind::selectFiles);
  // The missing file is ignored, and the two that remain share "/a", so that folder is opened even
  // though no destination was passed.
  EXPECT_EQ(action({"/a/1.jpg", "/a/2.jpg", "/a/gone.jpg"}, std::nullopt, exists),
            (ImageConvertFinderRevealLogic::Action{Kind::openFolder, {"/a"}}));
  // The files lie in two folders, which no single folder could show, so both are handed over.
  EXPECT_EQ(action({"/a/1.jpg", "/b/3.jpg"}, std::nullopt, exists).urls.size(), 2u);
  // No output is left, but the destination still exists and is opened in its place.
  EXPECT_EQ(action({"/a/gone.jpg"}, "/a", exists),
            (ImageConvertFinderRevealLogic::Action{Kind::openFolder, {"/a"}}));
  // With both file and folder gone there is nothing to show.
  EXPECT_EQ(action({"/c/gone.jpg"}, "/c", exists).kind, Kind::none);
}

}  // namespace
}  // namespace kelmora
