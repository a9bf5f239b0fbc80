// Guards the RAW develop cache's book against drifting from the cache and the ledger: an image kept
// without its record or lease, a removed one still counted, a re-stored key counted twice, and the
// budget evicting what it must spare.
#include "Mac/Develop/ShootingRawDevelopmentCache.hpp"

#include <gtest/gtest.h>

#include "Mac/ImagePipeline/ShootingCALayerContentsBitmap.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"

namespace kelmora {
namespace {

namespace R = ShootingRawDevelopment;

ImageBitmapRef own(std::int32_t w, std::int32_t h) {
  return *ShootingCALayerContentsBitmap::renderIntoOwnBuffer(w, h,
                                                             [](std::span<std::uint8_t>, std::size_t) {});
}

class ShootingRawDevelopmentCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    R::clearCache();
    ShootingImageResourceLedger::shared().resetForTests();
    ShootingImageResourceManager::shared().resetForTests();
  }
};

TEST_F(ShootingRawDevelopmentCacheTest, StoreBooksLeasesAndRecordsAndRemovalUndoesAll) {
  const auto image = own(20, 10);
  R::store("id1_5_6|fit|dev0", image, "");
  EXPECT_EQ(R::cachedImage("id1_5_6|fit|dev0"), image);
  EXPECT_EQ(R::trackedBytes(), 800);
  const auto record = ShootingImageResourceLedger::shared().record("raw:id1_5_6|fit|dev0");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->photoID, "id1_5_6");  // the file identity names the photo when none is given
  EXPECT_EQ(record->kind, ShootingImageResourceKind::rawDevelopCache);
  auto& manager = ShootingImageResourceManager::shared();
  const auto resource = *manager.resourceIDForBitmap(*image);
  EXPECT_TRUE(
      manager.hasActiveLease(resource, std::set{ShootingImageResourceLeaseCategory::rawDevelopmentCache}));

  // Storing the key again counts it once and makes it the newest.
  R::store("other|x", own(1, 1), "p");
  R::store("id1_5_6|fit|dev0", image, "");
  EXPECT_EQ(R::knownKeys(), (std::vector<std::string>{"other|x", "id1_5_6|fit|dev0"}));
  EXPECT_EQ(R::trackedBytes(), 804);

  R::removeCachedImage("id1_5_6|fit|dev0");
  EXPECT_EQ(R::cachedImage("id1_5_6|fit|dev0"), nullptr);
  EXPECT_FALSE(ShootingImageResourceLedger::shared().record("raw:id1_5_6|fit|dev0"));
  EXPECT_FALSE(manager.hasActiveLease(resource, std::nullopt));
  EXPECT_EQ(R::knownKeys(), (std::vector<std::string>{"other|x"}));

  R::clearCache();
  EXPECT_TRUE(R::knownKeys().empty());
  EXPECT_EQ(R::cachedImage("other|x"), nullptr);
  EXPECT_FALSE(ShootingImageResourceLedger::shared().record("raw:other|x"));
}

TEST_F(ShootingRawDevelopmentCacheTest, MakingRoomEvictsTheOldestUnleasedImage) {
  auto& manager = ShootingImageResourceManager::shared();
  const auto shown = own(10, 10);  // 400 bytes each
  R::store("shown|k", shown, "shown");
  R::store("old|k", own(10, 10), "old");
  R::store("new|k", own(10, 10), "new");
  const auto viewerLease =
      manager.acquireLease(*shown, ShootingImageResourceLeaseCategory::mainViewer, "test");
  // A budget of 1200 bytes for another 400: one image must go, the oldest one no viewer holds.
  R::makeRoomForStore(400, "incoming|k", "incoming", 1200);
  EXPECT_EQ(R::knownKeys(), (std::vector<std::string>{"shown|k", "new|k"}));
  EXPECT_EQ(R::cachedImage("old|k"), nullptr);
  EXPECT_FALSE(ShootingImageResourceLedger::shared().record("raw:old|k"));
  viewerLease->end();
}

}  // namespace
}  // namespace kelmora
