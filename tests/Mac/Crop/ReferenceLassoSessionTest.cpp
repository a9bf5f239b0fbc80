// Guards the lasso session's throttle: searches that overlap or queue up behind a burst of pointer
// moves, a cancelled search whose stale result replaces the live segment, starts closer than 20 ms,
// and requests that are lost instead of waiting for an analysis; a photo's analysis prepared in the
// background that a stale preparation overwrites, a waiting request lost instead of run on it, and a
// live segment of the photo before left on screen.

#include "Mac/Crop/ReferenceLassoSession.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "Platform/Dispatch/MainQueue.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using Outcome = ReferenceLassoSession::Outcome;

// Records every search it runs and answers with the straight pair plus a midpoint marker, so a test
// can tell which request produced the live segment.
struct RecordingSearcher {
  struct Call {
    PhotoCropPoint to;
    DispatchQueue::Clock::time_point at;
  };
  std::mutex mutex;
  std::vector<Call> calls;

  ReferenceLassoSession::Searcher searcher() {
    return [this](const ReferenceLassoSession::Analysis&, PhotoCropPoint from, PhotoCropPoint to, double,
                  const StandardizationLassoSearchGate*, const std::optional<StandardizationLassoGuidance>&) {
      {
        std::lock_guard lock(mutex);
        calls.push_back({to, DispatchQueue::main().now()});
      }
      Outcome outcome;
      outcome.points = std::vector<PhotoCropPoint>{from, {0.5, 0.5}, to};
      return outcome;
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

std::shared_ptr<const ReferenceLassoSession::Analysis> flatAnalysis(std::int64_t width, std::int64_t height) {
  auto a = std::make_shared<ReferenceLassoSession::Analysis>();
  a->width = width;
  a->height = height;
  const auto n = static_cast<std::size_t>(width * height);
  a->boundary.assign(n, 0);
  a->gradX.assign(n, 0);
  a->gradY.assign(n, 0);
  return a;
}

bool settles(const ReferenceLassoSession& session) {
  return MainQueue::runUntil([&] { return session.ledger().activeSearches == 0; }, 10s);
}

class ReferenceLassoSessionTest : public ::testing::Test {
 protected:
  MainQueueTestClock clock;
  RecordingSearcher recorder;
  std::shared_ptr<ReferenceLassoSession> session = ReferenceLassoSession::make(recorder.searcher());
  int ready = 0, previews = 0;

  void SetUp() override {
    session->analysis = flatAnalysis(100, 100);
    session->onReady = [this] { ++ready; };
    session->onPreview = [this] { ++previews; };
  }
  static PhotoCropPoint move(int i) { return {0.2 + 0.01 * i, 0.3}; }
};

TEST_F(ReferenceLassoSessionTest, ABurstOfMovesRunsTheFirstAndTheLastOnlyTwentyMillisecondsApart) {
  const PhotoCropPoint from{0.1, 0.1};
  const auto start = clock.now();
  for (int i = 1; i <= 10; ++i) session->schedulePreview(from, move(i), 50, std::nullopt);
  ASSERT_TRUE(settles(*session));
  EXPECT_EQ(previews, 0) << "the first search's gate was closed by the second move";
  EXPECT_EQ(ready, 1);
  ASSERT_TRUE(session->isCoolingDown());

  clock.advance(19ms);
  EXPECT_EQ(recorder.count(), 1u);
  clock.advance(1ms);
  ASSERT_TRUE(settles(*session));
  ASSERT_EQ(recorder.count(), 2u);
  EXPECT_EQ(recorder.calls[1].to, move(10));
  EXPECT_GE(recorder.calls[1].at - start, 20ms);
  EXPECT_EQ(session->ledger().generation, 2);
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(session->livePoints(from, move(10))->size(), 3u);
  EXPECT_FALSE(session->hasPendingRequest());
}

TEST_F(ReferenceLassoSessionTest, ACancelledResultKeepsTheLiveSegmentItReplacedNothing) {
  const PhotoCropPoint from{0.1, 0.1};
  session->schedulePreview(from, move(1), 50, std::nullopt);
  ASSERT_TRUE(settles(*session));
  ASSERT_EQ(previews, 1);
  const auto shown = session->previewPoints();

  clock.advance(30ms);
  session->schedulePreview(from, move(2), 50, std::nullopt);  // starts at once: 30 ms since the last
  session->schedulePreview(from, move(3), 50, std::nullopt);  // closes its gate
  ASSERT_TRUE(settles(*session));
  EXPECT_EQ(session->previewPoints(), shown);
  EXPECT_EQ(previews, 1);
  EXPECT_TRUE(session->isCoolingDown()) << "the waiting request starts 20 ms after the cancelled one";
  clock.advance(20ms);
  ASSERT_TRUE(settles(*session));
  EXPECT_EQ(session->previewPoints().back(), move(3));
}

TEST_F(ReferenceLassoSessionTest, ARequestShorterThanTheDropDistanceKeepsThePreviousSegment) {
  const PhotoCropPoint from{0.1, 0.1};
  session->schedulePreview(from, move(1), 50, std::nullopt);
  ASSERT_TRUE(settles(*session));
  clock.advance(30ms);
  session->schedulePreview(from, {0.103, 0.1}, 80, std::nullopt);
  MainQueue::runUntilIdle();
  EXPECT_EQ(recorder.count(), 1u);
  EXPECT_EQ(session->ledger().generation, 1);
  EXPECT_FALSE(session->hasPendingRequest());
  EXPECT_EQ(session->previewPoints().back(), move(1));
  EXPECT_EQ(session->magnet(), 80);
}

TEST_F(ReferenceLassoSessionTest, WithoutAnAnalysisRequestsWaitAsOneAndRunWhenItArrives) {
  session->analysis.reset();
  for (int i = 1; i <= 4; ++i) session->schedulePreview({0.1, 0.1}, move(i), 50, std::nullopt);
  MainQueue::runUntilIdle();
  EXPECT_EQ(recorder.count(), 0u);
  EXPECT_EQ(ready, 0);
  EXPECT_TRUE(session->hasPendingRequest());
  EXPECT_EQ(session->livePoints({0.1, 0.1}, move(4)), std::nullopt);

  session->analysis = flatAnalysis(100, 100);
  session->startPendingPreview();
  ASSERT_TRUE(settles(*session));
  ASSERT_EQ(recorder.count(), 1u);
  EXPECT_EQ(recorder.calls[0].to, move(4));
}

TEST_F(ReferenceLassoSessionTest, AnUnsearchableRequestIsAnsweredAtOnceWithTheStraightSegment) {
  struct Case {
    const char* name;
    std::int64_t width, height;
    PhotoCropPoint to;
  };
  const Case cases[] = {
      {"an analysis one pixel wide", 1, 500, {0.5, 0.9}},
      {"corners of a region too large to search", 1000, 1000, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ready = previews = 0;
    auto fresh = ReferenceLassoSession::make(recorder.searcher());
    fresh->onReady = [this] { ++ready; };
    fresh->onPreview = [this] { ++previews; };
    fresh->analysis = flatAnalysis(c.width, c.height);
    fresh->schedulePreview({0, 0}, c.to, 50, std::nullopt);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(fresh->ledger().activeSearches, 0);
    EXPECT_EQ(fresh->previewPoints(), (std::vector<PhotoCropPoint>{{0, 0}, c.to}));
  }
  EXPECT_EQ(recorder.count(), 0u);
}

// A pointer that wandered over the whole photo since the anchor makes a guided region too large to
// search; the segment is still searched, without the trail, instead of being drawn straight.
TEST_F(ReferenceLassoSessionTest, ATrailTooWideToSearchAlongIsLeftOutNotTheSearch) {
  session->analysis = flatAnalysis(1000, 1000);
  StandardizationLassoGuidance wandered;
  wandered.trail = {{0.01, 0.01}, {0.99, 0.99}};
  std::optional<StandardizationLassoGuidance> seen = StandardizationLassoGuidance{};
  auto guided = ReferenceLassoSession::make(
      [&](const ReferenceLassoSession::Analysis& a, PhotoCropPoint from, PhotoCropPoint to, double magnet,
          const StandardizationLassoSearchGate* gate, const std::optional<StandardizationLassoGuidance>& g) {
        seen = g;
        return recorder.searcher()(a, from, to, magnet, gate, g);
      });
  guided->analysis = session->analysis;
  guided->schedulePreview({0.4, 0.4}, {0.45, 0.42}, 50, wandered);
  ASSERT_TRUE(settles(*guided));
  EXPECT_EQ(recorder.count(), 1u);
  EXPECT_FALSE(seen) << "searched with the trail it cannot cover";
  EXPECT_EQ(guided->previewPoints().size(), 3u) << "the search's segment, not the straight one";
}

TEST_F(ReferenceLassoSessionTest, LivePointsFitOnlyTheSegmentTheyWereMadeFor) {
  const PhotoCropPoint from{0.1, 0.1}, to{0.5, 0.5};
  session->schedulePreview(from, to, 50, std::nullopt);
  ASSERT_TRUE(settles(*session));
  EXPECT_TRUE(session->livePoints(from, {0.519, 0.5}));
  EXPECT_FALSE(session->livePoints(from, {0.521, 0.5}));
  EXPECT_TRUE(session->livePoints({0.1009, 0.1}, to));
  EXPECT_FALSE(session->livePoints({0.1011, 0.1}, to));
}

TEST(ReferenceLassoSession, AFailedSearchShowsTheStraightSegment) {
  MainQueueTestClock clock;
  auto session = ReferenceLassoSession::make([](auto&&...) {
    Outcome failed;
    failed.failed = true;
    return failed;
  });
  session->analysis = flatAnalysis(100, 100);
  int previews = 0;
  session->onPreview = [&] { ++previews; };
  session->schedulePreview({0.1, 0.1}, {0.6, 0.2}, 50, std::nullopt);
  ASSERT_TRUE(settles(*session));
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(session->previewPoints(), (std::vector<PhotoCropPoint>{{0.1, 0.1}, {0.6, 0.2}}));
}

TEST(ReferenceLassoSession, TheRealSearchFollowsAnEdge) {
  MainQueueTestClock clock;
  auto session = ReferenceLassoSession::make();
  // A vertical edge at column 50 of a 100-pixel square: the path from (40, 10) to (40, 90) bends to it.
  auto a = std::make_shared<ReferenceLassoSession::Analysis>(*flatAnalysis(100, 100));
  for (int y = 0; y < 100; ++y) {
    a->boundary[static_cast<std::size_t>(50 + 100 * y)] = 1;
    a->gradX[static_cast<std::size_t>(50 + 100 * y)] = 100;
  }
  session->analysis = a;
  int previews = 0;
  session->onPreview = [&] { ++previews; };
  const PhotoCropPoint from{40.0 / 99, 10.0 / 99}, to{40.0 / 99, 90.0 / 99};
  session->schedulePreview(from, to, 100, std::nullopt);
  ASSERT_TRUE(settles(*session));
  ASSERT_EQ(previews, 1);
  const auto points = *session->livePoints(from, to);
  double farthest = 0;
  for (const auto& p : points) farthest = std::max(farthest, p.x * 99);
  EXPECT_NEAR(farthest, 50, 1);
  EXPECT_LE(points.size(), StandardizationMagneticLasso::maximumSegmentPoints);
}

// A dark w x h photo with a bright square over [lo, hi) in both directions.
ImageBitmapRef squarePhoto(int w, int h, int lo, int hi) {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t v = x >= lo && x < hi && y >= lo && y < hi ? 230 : 25;
      std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  return *ImageBitmap::fromPremultipliedBGRA(w, h, static_cast<std::size_t>(w) * 4, std::move(bgra), {},
                                             false);
}

TEST(ReferenceLassoSession, ARequestWaitingForThePreparedPhotoRunsOnItsEdges) {
  MainQueueTestClock clock;
  auto session = ReferenceLassoSession::make();
  std::vector<bool> busy;
  int previews = 0;
  session->onBusy = [&](bool b) { busy.push_back(b); };
  session->onPreview = [&] { ++previews; };
  // Beside the square's left edge (between columns 59 and 60), from near its top to near its bottom.
  const PhotoCropPoint from{50.0 / 199, 70.0 / 199}, to{50.0 / 199, 130.0 / 199};
  session->schedulePreview(from, to, 100, std::nullopt);
  session->prepare(squarePhoto(200, 200, 60, 140), 1024);
  EXPECT_TRUE(session->isPreparing());
  ASSERT_TRUE(MainQueue::runUntil(
      [&] { return !session->isPreparing() && session->ledger().activeSearches == 0 && previews > 0; }, 10s));
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  ASSERT_TRUE(session->analysis);
  EXPECT_EQ(session->analysis->width, 200);
  EXPECT_EQ(session->pathEpoch(), 1);
  EXPECT_GT(session->prepareMs(), 0);
  const auto points = session->livePoints(from, to);
  ASSERT_TRUE(points);
  for (const auto& p : *points) {
    if (p.y * 199 < 75 || p.y * 199 > 125) continue;  // the ends leave from and reach the pointer
    EXPECT_NEAR(p.x * 199, 59.5, 1) << "at row " << p.y * 199;
  }
  EXPECT_FALSE(session->hasSearchInFlight());
}

TEST_F(ReferenceLassoSessionTest, ANewerPreparationWinsAndTheSegmentOfTheOldAnalysisGoes) {
  std::vector<bool> busy;
  session->onBusy = [&](bool b) { busy.push_back(b); };
  session->schedulePreview({0.1, 0.1}, {0.6, 0.2}, 50, std::nullopt);
  ASSERT_TRUE(settles(*session));
  ASSERT_TRUE(session->livePoints({0.1, 0.1}, {0.6, 0.2}));

  session->prepare(squarePhoto(200, 200, 60, 140), 1024);
  session->prepare(squarePhoto(120, 80, 20, 60), 1024);
  EXPECT_EQ(session->prepareToken(), 2);
  ASSERT_TRUE(MainQueue::runUntil([&] { return !session->isPreparing(); }, 10s));
  // The first result, had it been made, is not installed after the second.
  MainQueue::runUntilIdle();
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  EXPECT_EQ(session->analysis->width, 120);
  EXPECT_EQ(session->analysis->height, 80);
  EXPECT_EQ(session->pathEpoch(), 1);
  EXPECT_FALSE(session->livePoints({0.1, 0.1}, {0.6, 0.2}));
  EXPECT_TRUE(session->previewPoints().empty());

  // A photo without a bitmap ends its preparation and keeps the analysis there is.
  session->prepare(nullptr, 1024);
  ASSERT_TRUE(MainQueue::runUntil([&] { return !session->isPreparing(); }, 10s));
  EXPECT_EQ(busy, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(session->analysis->width, 120);
  EXPECT_EQ(session->pathEpoch(), 1);
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

// A committed segment routed before the photo is analysed must wait for the analysis, not come back
// straight; one asked for by a photo or editor that has gone must never reach it.
TEST_F(ReferenceLassoSessionTest, RoutesWaitForTheAnalysisAndDroppedOnesNeverComeBack) {
  session->analysis.reset();
  std::vector<std::vector<PhotoCropPoint>> routed;
  session->route({0.1, 0.1}, {0.6, 0.1},
                 [&](std::vector<PhotoCropPoint> points) { routed.push_back(points); });
  MainQueue::runUntilIdle();
  EXPECT_EQ(recorder.count(), 0u);
  EXPECT_EQ(session->routesInFlight(), 1);

  std::vector<std::uint8_t> grey(16 * 16 * 4, 128);
  session->prepare(*ImageBitmap::fromStraightRGBA(16, 16, grey), 64);
  ASSERT_TRUE(MainQueue::runUntil([&] { return routed.size() == 1; }, 10s));
  EXPECT_EQ(routed[0], (std::vector<PhotoCropPoint>{{0.1, 0.1}, {0.5, 0.5}, {0.6, 0.1}}));
  EXPECT_EQ(session->routesInFlight(), 0);

  session->route({0.1, 0.1}, {0.6, 0.6},
                 [&](std::vector<PhotoCropPoint> points) { routed.push_back(points); });
  session->dropRoutes();
  ASSERT_TRUE(MainQueue::runUntil([&] { return recorder.count() == 2; }, 10s));
  MainQueue::runUntilIdle();
  EXPECT_EQ(routed.size(), 1u);
  EXPECT_EQ(session->routesInFlight(), 0);

  // A tool change drops the waiting live request with the segment on screen.
  session->analysis.reset();
  session->schedulePreview({0.1, 0.1}, move(3), 50, std::nullopt);
  session->cancelPreview();
  EXPECT_FALSE(session->hasPendingRequest());
  EXPECT_FALSE(session->closePoint);
}

}  // namespace
}  // namespace kelmora
