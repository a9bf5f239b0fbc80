// Guards the lasso and brush edits the crop editor makes against an outline that is never written
// (its segments waiting for routes that cannot come), one edit written more than once, and brush strokes
// shown otherwise than the file keeps them.

#include "Mac/Crop/ShootingReferenceTracing.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "Mac/Crop/ShootingReferenceEditing.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Crop/StandardizationLassoDraftEditing.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// The editing's host is the fixture: a library in memory whose writes answer at once, without an undo
// manager.
class ShootingReferenceTracingTest : public ::testing::Test, public ShootingReferenceEditingHost {
 protected:
  MainQueueTestClock clock;
  UUID shooting = UUID::random();
  std::vector<StandardizationReference> library;
  int saves = 0;
  ShootingReferenceEditing editing{this};

  std::optional<UUID> shownSession() const override { return shooting; }
  std::vector<StandardizationReference> referenceCatalog() const override { return library; }
  void save(const StandardizationReference& reference, Done done) override {
    ++saves;
    std::erase_if(library, [&](const auto& r) { return r.id == reference.id; });
    library.push_back(reference);
    done(true);
  }
  void remove(const StandardizationReference&, Done done) override { done(false); }
  Date now() const override { return Date::now(); }
  UndoManager* undoManager() const override { return nullptr; }
  std::string undoName() const override { return {}; }
  ShootingReferenceTracing tracing{editing};

  void SetUp() override {
    editing.open("A", std::nullopt);
    tracing.showPhoto();
  }
  void traceTriangle() {
    tracing.place({0.2, 0.2}, false);
    tracing.place({0.8, 0.2}, false);
    tracing.place({0.5, 0.8}, true);
    tracing.close(false);
  }
};

TEST_F(ShootingReferenceTracingTest, AnOutlineTracedWithoutAPictureIsWrittenWithStraightSegments) {
  traceTriangle();
  EXPECT_EQ(tracing.pendingRoutes(), 0);
  ASSERT_EQ(library.size(), 1u);
  ASSERT_TRUE(library.front().contour);
  EXPECT_EQ(library.front().contour->points.size(), 3u);
  EXPECT_EQ(library.front().contour->straight, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(saves, 1);
}

TEST_F(ShootingReferenceTracingTest, AnOutlineWaitingForATooSmallPictureIsStillWritten) {
  // A picture too small to search on: its routes come back as the straight segments.
  const std::vector<std::uint8_t> one(4, 255);
  tracing.analyse(*ImageBitmap::fromStraightRGBA(1, 1, one));
  ASSERT_TRUE(tracing.session()->isPreparing());
  traceTriangle();
  EXPECT_GT(tracing.pendingRoutes(), 0);
  EXPECT_TRUE(library.empty()) << "written only once its segments are settled";
  ASSERT_TRUE(MainQueue::runUntil([&] { return !library.empty(); }, 10s));
  EXPECT_EQ(tracing.pendingRoutes(), 0);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(library.front().contour, StandardizationLassoDraftEditing::contour(tracing.lasso()->draft));
}

// Another photo gets a session of its own: the search, analysis and routes of the photo before stop,
// and nothing they owed lands on the new photo's outline.
TEST_F(ShootingReferenceTracingTest, AnotherPhotoDropsTheSessionAndTheRoutesOfThePhotoBefore) {
  std::vector<std::uint8_t> grey(64 * 64 * 4, 90);
  tracing.analyse(*ImageBitmap::fromStraightRGBA(64, 64, grey));
  tracing.place({0.2, 0.2}, false);
  tracing.place({0.8, 0.2}, false);
  ASSERT_GT(tracing.pendingRoutes(), 0);
  const std::weak_ptr<ReferenceLassoSession> before = tracing.session();
  editing.open("B", std::nullopt);
  tracing.showPhoto();
  EXPECT_TRUE(before.expired()) << "the photo before's session is gone, its search and analysis with it";
  EXPECT_EQ(tracing.pendingRoutes(), 0);
  EXPECT_TRUE(tracing.lasso()->draft.anchors.empty());
  tracing.place({0.2, 0.2}, true);
  tracing.place({0.8, 0.2}, true);
  const auto drawn = tracing.lasso()->draft;
  // What the old session's queue still held has run, and what it posted back has been delivered.
  ASSERT_TRUE(MainQueue::runUntil([] { return test::backgroundDrained(); }, 10s));
  EXPECT_EQ(tracing.lasso()->draft, drawn);
}

TEST_F(ShootingReferenceTracingTest, ABrushStrokeIsShownAsTheFileKeepsIt) {
  auto& brush = *tracing.brush();
  for (int i = 0; i < 100; ++i) brush.live.push_back({0.1 + 0.005 * i, 0.5});
  brush.liveRadiusNormalized = 0.02;
  tracing.commitBrush(StandardizationBrushMode::erase);
  ASSERT_TRUE(library.front().referenceBrush);
  EXPECT_EQ(brush.mask, *library.front().referenceBrush);
  EXPECT_EQ(brush.mask.strokes[0].points.size(), 64u) << "thinned as stored";
  EXPECT_EQ(brush.mask.strokes[0].mode, StandardizationBrushMode::erase);
  EXPECT_TRUE(brush.live.empty());
  tracing.commitBrush(StandardizationBrushMode::add);  // an empty stroke writes nothing
  EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace kelmora
