// Guards the resource manager and the own-buffer bitmaps: a lease credited to the wrong buffer, a
// released buffer still resolvable, or a buffer nobody reports freed makes the budget protect or evict
// the wrong pixels.

#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"

#include <gtest/gtest.h>

#include "Mac/ImagePipeline/ShootingCALayerContentsBitmap.hpp"

namespace kelmora {
namespace {

using Cat = ShootingImageResourceLeaseCategory;
using Status = ShootingManagedImageResourceStatus;

TEST(ShootingImageResourceManagerTest, LeasesAndReleaseOfALiveResource) {
  auto manager = ShootingImageResourceManager::make();
  const auto id = manager->beginNativeBake("p", "dev1", 10, 10, 400);
  // The identity ties the buffer to its resource, so that 77 can later be looked up; the develop
  // key "dev1" is a second way to find the same resource.
  manager->bindIdentity(id, 77);
  EXPECT_EQ(manager->info(id)->status, Status::created);
  auto lease = manager->acquireLease(id, Cat::mainViewer, "viewer");
  ASSERT_TRUE(lease);
  EXPECT_TRUE(manager->hasActiveLease("dev1", {Cat::mainViewer}));
  // An empty category set matches no lease, even while one is active.
  EXPECT_FALSE(manager->hasActiveLease("dev1", {}));
  EXPECT_EQ(manager->info(id)->status, Status::inUse);
  lease->end();
  // Ending a lease again, and then dropping its token, must have no further effect. If each
  // counted, one holder could cancel the lease of another.
  lease->end();
  lease.reset();
  EXPECT_EQ(manager->info(id)->status, Status::unreferenced);
  // Without leases the resource is still live, because its buffer has not been reported freed.
  EXPECT_EQ(manager->snapshot(4).unreferencedStillLive, 1);

  // A freed buffer of a leased resource stays listed until its lease ends, and resolves no more.
  auto second = manager->acquireLease(id, Cat::previewCache, "cache");
  manager->noteNativeReleased(id);
  EXPECT_EQ(manager->info(id)->status, Status::nativeReleased);
  EXPECT_FALSE(manager->hasActiveLease(id, std::nullopt));
  EXPECT_EQ(manager->resourceIDForIdentity(77), std::nullopt);
  EXPECT_EQ(manager->resourceIDForDevelopKey("dev1"), std::nullopt);
  // A freed buffer cannot be leased any more, even though the resource is still listed for the
  // sake of the earlier lease.
  EXPECT_FALSE(manager->acquireLease(id, Cat::other, "late"));
  second.reset();  // dropping the token ends the lease
  // The last lease has ended on a freed buffer, so the record itself goes too.
  EXPECT_EQ(manager->info(id), std::nullopt);
}

TEST(ShootingImageResourceManagerTest, ReleasedHistoryDropsTheOldestRecordEvenWithLeases) {
  auto manager = ShootingImageResourceManager::make();
  const auto first = manager->beginNativeBake("", "", 1, 1, 4);
  auto lease = manager->acquireLease(first, Cat::other, "o");
  manager->noteNativeReleased(first);
  // Each round starts a bake and releases it at once. Together with the first that makes 65
  // releases, enough to push the oldest record out although its lease is still held.
  for (int i = 0; i < 64; ++i) manager->noteNativeReleased(manager->beginNativeBake("", "", 1, 1, 4));
  EXPECT_EQ(manager->info(first), std::nullopt);
  lease.reset();  // nothing left to end
  // The count covers all releases, 1 + 64, and does not shrink when a record leaves the history.
  EXPECT_EQ(manager->snapshot(0).nativeReleasedCount, 65);
}

TEST(ShootingImageResourceManagerTest, RecentSelectionsAndDevelopKeys) {
  auto manager = ShootingImageResourceManager::make();
  // Four photos are kept, newest first. After E the list is E, D, C, B, with A dropped; choosing B
  // again moves it to the front instead of adding it twice.
  for (const char* id : {"A", "B", "C", "D", "E", "B"}) manager->notePhotoSelected(std::string(id));
  // An empty id is ignored; otherwise it would take a place and push out a real photo.
  manager->notePhotoSelected(std::string());
  EXPECT_EQ(manager->recentPhotoIDs(), (std::vector<std::string>{"B", "E", "D", "C"}));
  // The current photo joins the recent ones: an empty id adds nothing and leaves four, while Z,
  // which is not among them, makes five.
  EXPECT_EQ(manager->budgetProtectedPhotoIDs(std::string()), (std::set<std::string>{"B", "C", "D", "E"}));
  EXPECT_EQ(manager->budgetProtectedPhotoIDs(std::string("Z")).size(), 5u);
  const auto id = manager->beginNativeBake("", "k1", 1, 1, 4);
  // The new key must replace the old one in the lookup, or "k1" would still lead to pixels that
  // now belong to "k2".
  manager->updateMetadata(id, std::nullopt, std::string("k2"));
  EXPECT_EQ(manager->resourceIDForDevelopKey("k1"), std::nullopt);
  EXPECT_EQ(manager->resourceIDForDevelopKey("k2"), id);
}

TEST(ShootingImageResourceManagerTest, OwnBufferBitmapsAreRegisteredAndReportTheirRelease) {
  auto manager = ShootingImageResourceManager::make();
  // Rows take 4 bytes a pixel, rounded up to a multiple of 16: 10 pixels need 40 and get 48, while
  // 4 pixels need exactly 16.
  EXPECT_EQ(ShootingCALayerContentsBitmap::rowBytes(10), 48u);
  EXPECT_EQ(ShootingCALayerContentsBitmap::rowBytes(4), 16u);
  auto bitmap = ShootingCALayerContentsBitmap::renderIntoOwnBuffer(
      10, 3,
      [](std::span<std::uint8_t> buffer, std::size_t rowBytes) {
        EXPECT_EQ(buffer.size(), rowBytes * 3);
        // This is the first byte of the second row. Finding it at offset 48 afterwards shows that
        // the bitmap uses the padded rows the callback was given.
        buffer[rowBytes] = 9;
      },
      {}, true, manager.get());
  ASSERT_TRUE(bitmap);
  EXPECT_EQ((*bitmap)->stride(), 48u);
  EXPECT_EQ((*bitmap)->pixels()[48], 9);
  const auto id = manager->resourceIDForBitmap(**bitmap);
  ASSERT_TRUE(id);
  // Padding counts as memory too: 48 bytes times 3 rows is 144, not the 120 the pixels alone need.
  EXPECT_EQ(manager->snapshot(1).liveNativeBytes, 144);
  auto lease = manager->acquireLease(**bitmap, Cat::mainViewer, "viewer");
  ASSERT_TRUE(lease);
  // The lease ends before the bitmap goes, since a freed resource that is still leased would stay
  // listed.
  lease.reset();
  // A layer-ready bitmap passes unchanged.
  EXPECT_EQ(ShootingCALayerContentsBitmap::materializeForLayerContents(*bitmap), *bitmap);
  // The id is read now because the bitmap is gone after the reset, and the lookup by identity
  // still needs it.
  const std::uint64_t bitmapID = (*bitmap)->id();
  bitmap.reset();
  EXPECT_EQ(manager->resourceIDForIdentity(bitmapID), std::nullopt);
  EXPECT_EQ(manager->snapshot(1).registeredCount, 0);
  EXPECT_EQ(manager->snapshot(1).nativeReleasedCount, 1);
  EXPECT_FALSE(ShootingCALayerContentsBitmap::renderIntoOwnBuffer(0, 3, {}, {}, true, manager.get()));
  EXPECT_EQ(manager->snapshot(1).nativeReleasedCount, 1);  // nothing was registered for it

  // A buffer a decode filled row by row is adopted with its own rows; one that cannot hold them
  // registers nothing.
  const auto adopt = [&](std::size_t rowBytes, std::size_t size) {
    return ShootingCALayerContentsBitmap::adoptOwnBuffer(
        5, 3, rowBytes, ImageBitmap::Pixels::uninitialized(size), {}, false, manager.get());
  };
  auto adopted = adopt(20, 60);
  ASSERT_TRUE(adopted);
  // The rows stay at 20 bytes. They are not padded to the 32 that rounding to 16 would give,
  // because the buffer is already filled at 20.
  EXPECT_EQ((*adopted)->stride(), 20u);
  EXPECT_TRUE(manager->resourceIDForBitmap(**adopted));
  adopted.reset();
  EXPECT_EQ(manager->snapshot(1).nativeReleasedCount, 2);
  // One byte short of 20 times 3 is refused.
  EXPECT_FALSE(adopt(20, 59));
  // The total would fit, as 16 times 3 is 48, but a row of 16 bytes cannot hold five pixels.
  EXPECT_FALSE(adopt(16, 60)) << "rows narrower than the pixels";
  // An unchanged release count shows that the refused buffers were not registered and then
  // released again.
  EXPECT_EQ(manager->snapshot(1).nativeReleasedCount, 2);
  EXPECT_EQ(manager->snapshot(1).registeredCount, 0);
}

}  // namespace
}  // namespace kelmora
