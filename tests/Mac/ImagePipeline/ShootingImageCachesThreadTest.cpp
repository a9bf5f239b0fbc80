// Guards the caches under concurrent use from the decode, render and main threads: a lock-order
// mistake deadlocks the viewer, and a ledger that drifts from the caches under races misleads the
// budget; protected photos must survive every trim, and every dropped own-buffer bitmap must reach
// the resource manager as released.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Mac/ImagePipeline/ShootingCALayerContentsBitmap.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceManager.hpp"
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"

namespace kelmora {
namespace {

// Six threads mix stores, reads and evictions on the three process-wide caches; the bookkeeping is
// compared only after all of them have joined, when nothing changes between two reads.
TEST(ShootingImageCachesThreadTest, StoresReadsAndEvictionsAtOnceKeepLedgersTrue) {
  ShootingFitDisplayCache::removeAll();
  ShootingZoomDetailCache::removeAll();
  ShootingScreenProxyCache::removeAll();
  // The ledger is shared by the whole process, so a record left by another test would break the
  // key comparison at the end.
  ShootingImageResourceLedger::shared().resetForTests();
  auto manager = ShootingImageResourceManager::make();

  // Own-buffer bitmaps big enough that the fit budget overflows many times over (each 20 MB).
  const auto make = [&](std::int32_t w, std::int32_t h) {
    return *ShootingCALayerContentsBitmap::renderIntoOwnBuffer(w, h, {}, {}, true, manager.get());
  };
  // "keep" is stored first and never read again, so eviction by last access would take it first.
  // No worker touches it by name, as theirs run from p0 to p36; only this set spares it.
  const std::set<std::string> protect{"keep"};
  ShootingFitDisplayCache::store(make(3200, 1600), "keep", "t", 1, 1, {});

  constexpr int threads = 6;
  constexpr int rounds = 60;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    workers.emplace_back([&, t] {
      for (int i = 0; i < rounds; ++i) {
        // Threads meet on the same photos: thread 0 in round 37 and thread 1 in round 14 (60 + 14
        // = 74) both get p0.
        const std::string photo = fmt::format("p{}", (t * rounds + i) % 37);
        const std::string token = fmt::format("t{}", i % 3);
        // In the same round the six threads take six different branches, and over 60 rounds each
        // thread takes every branch ten times.
        switch ((t + i) % 6) {
          case 0:
            ShootingFitDisplayCache::store(make(3200, 1600), photo, token, 3200, 1600, protect);
            break;
          case 1:
            ShootingFitDisplayCache::cached(photo, token);
            ShootingFitDisplayCache::evictOldestEntries(2, protect);
            break;
          case 2:
            ShootingZoomDetailCache::store(make(1024, 1024), fmt::format("{}|r|e1024", photo), token);
            break;
          case 3:
            ShootingZoomDetailCache::image(fmt::format("{}|r|e1024", photo), token);
            if (i % 5 == 0) ShootingZoomDetailCache::removeEntries(photo);
            break;
          case 4: {
            const auto source = make(64, 64);
            ShootingScreenProxyCache::store(make(32, 32), *source, 32);
            ShootingScreenProxyCache::cached(*source, 32);
            break;
          }
          default:
            ShootingFitDisplayCache::removeEntries(photo);
            if (i % 7 == 0) ShootingZoomDetailCache::removeAll();
            break;
        }
      }
    });
  }
  for (auto& w : workers) w.join();

  EXPECT_EQ(ShootingFitDisplayCache::debugCostLedger(), ShootingFitDisplayCache::debugBitmapCache());
  EXPECT_LE(ShootingFitDisplayCache::debugCostLedger().second, ShootingFitDisplayCache::byteLimit);
  EXPECT_TRUE(ShootingFitDisplayCache::containsEntryWithoutTouching("keep", "t"));
  std::set<std::string> ledgerKeys;
  std::int64_t ledgerBytes = 0;
  for (const auto& r : ShootingImageResourceLedger::shared().allRecords()) {
    // Equal sets also prove that no other kind of record was left in the ledger. The set would
    // hide a key recorded twice, but the byte sum would not.
    ledgerKeys.insert(r.id.substr(std::string("zoomCache:").size()));
    ledgerBytes += r.estimatedBytes;
  }
  EXPECT_EQ(ledgerKeys, ShootingZoomDetailCache::knownKeys());
  EXPECT_EQ(ledgerBytes, ShootingZoomDetailCache::totalCost());

  // The caches outlive the test, so they must let go of their bitmaps before the local manager is
  // asked what is still registered.
  ShootingFitDisplayCache::removeAll();
  ShootingZoomDetailCache::removeAll();
  ShootingScreenProxyCache::removeAll();
  const auto snapshot = manager->snapshot(0);
  EXPECT_EQ(snapshot.registeredCount, 0);  // every dropped bitmap reached noteNativeReleased
  // The run makes 241 bitmaps: "keep", 60 fit, 60 zoom and 120 in the proxy branch. The bound is
  // 180.
  EXPECT_GT(snapshot.nativeReleasedCount, threads * rounds / 2);
  EXPECT_TRUE(ShootingImageResourceLedger::shared().allRecords().empty());
}

}  // namespace
}  // namespace kelmora
