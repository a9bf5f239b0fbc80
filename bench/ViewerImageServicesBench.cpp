// Times the viewer's in-memory image services beside a reference measured in the same run, and prints
// one "case=<name> ..." line per case:
// - a 12000x8000 bitmap to a 3200 screen proxy (one libvips resize, then the sRGB step) beside libvips'
//   own resize of the same pixels straight to the proxy size (ImageTransform::resize), after one untimed
//   resize and with the reference timed first, so that neither side pays for the warm-up;
// - fit display cache stores and lookups at its 768 MiB budget beside a locked hash map;
// - the budget policy's recommendEvictions over 10,000 ledger records beside one stable sort of them;
// - the bytes each cache holds when filled past its limits, against its budget.
//
//   bench_ViewerImageServicesBench [repetitions]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Mac/ImagePipeline/ShootingZoomDetailCache.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"
#include "Shared/Viewer/ShootingViewerDocumentSize.hpp"
#include "Shared/Viewer/ShootingZoomDetailCachePolicy.hpp"

namespace {

using namespace kelmora;
using Clock = std::chrono::steady_clock;

// Takes its own copy, so sorting leaves the caller's samples in order. The list must not be empty.
// Three samples give index 1, the middle one, and six give index 3, the upper of the two middle
// ones.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The callable has no way to report failure here, so whatever it returns is ignored. At least one
// repetition is needed for median to have a sample, which main ensures.
template <typename F>
double timeIt(int repetitions, F&& run) {
  std::vector<double> seconds;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = Clock::now();
    run();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return median(seconds);
}

// A smooth gradient with fine stripes, so neither resampler gets flat pixels for free.
ImageBitmapRef texture(std::int32_t w, std::int32_t h) {
  // Rows are packed at four bytes a pixel with no padding, so the 12000x8000 source takes
  // 384,000,000 bytes.
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(h));
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * stride;
    for (std::int32_t x = 0; x < w; ++x) {
      row[x * 4 + 0] = static_cast<std::uint8_t>((x * 255) / w);
      row[x * 4 + 1] = static_cast<std::uint8_t>((y * 255) / h);
      // Red alternates between 0 and 200 in cells 3 pixels wide and 5 high. At x=4, y=0 the sum is
      // 1 and red is 200; at x=4, y=5 it is 2 and red is 0.
      row[x * 4 + 2] = static_cast<std::uint8_t>(((x / 3 + y / 5) % 2) * 200);
      // Full opacity makes premultiplied and straight colours equal, so the values above need no
      // scaling by alpha.
      row[x * 4 + 3] = 255;
    }
  }
  return *ImageBitmap::fromPremultipliedBGRA(w, h, stride, std::move(pixels), {}, false);
}

double mib(std::int64_t bytes) {
  return static_cast<double>(bytes) / 1048576.0;
}

void proxyCase(int repetitions) {
  const auto source = texture(12000, 8000);
  const auto [tw, th] = ShootingViewerDocumentSize::screenProxyPixelSize(12000, 8000, 3200);
  // Declared outside the timed callable so that the last proxy outlives it and its real size can
  // be printed.
  ImageBitmapRef proxy;
  // Neither side pays for starting libvips' threads or for the first touch of the source's pages.
  (void)ImageTransform::resize(*source, static_cast<std::int32_t>(tw), static_cast<std::int32_t>(th));
  const double vips = timeIt(repetitions, [&] {
    (void)ImageTransform::resize(*source, static_cast<std::int32_t>(tw), static_cast<std::int32_t>(th));
  });
  const double ours =
      timeIt(repetitions, [&] { proxy = ShootingScreenProxyMaker::makeScreenProxyCGImage(source, 3200); });
  // Both times are medians in seconds, and a ratio above 1 means that the proxy maker took longer
  // than the plain resize.
  std::printf("case=screenProxy12000x8000 size=%dx%d seconds=%.4f libvipsResizeSeconds=%.4f ratio=%.2f\n",
              proxy->width(), proxy->height(), ours, vips, ours / vips);
}

void fitCacheCase() {
  // The cache is reached through static calls and shared by the whole process, so the case empties
  // it before it counts anything.
  ShootingFitDisplayCache::removeAll();
  const auto fit = texture(3200, 2133);  // one bitmap under every key: the cache charges each entry
  // Each bitmap has 3200 * 2133 * 4 = 27,302,400 bytes of pixels, about 26 MiB, so 60 entries come
  // to about 1,562 MiB against the 768 MiB budget.
  const int stores = 60;                 // about twice the budget
  const auto start = Clock::now();
  for (int i = 0; i < stores; ++i) {
    // Building the key text is part of the measured store time, as is any work the cache does
    // inside the call to stay within its limits.
    ShootingFitDisplayCache::store(fit, fmt::format("p{}", i), "none|asShot|r0|dev0", 6000, 4000, {"p0"});
  }
  const double storeSeconds = std::chrono::duration<double>(Clock::now() - start).count() / stores;

  const int lookups = 200000;
  std::vector<std::string> ids;
  // The ids are built ahead of the clock, so the lookup loop below doesn't pay for formatting
  // them.
  for (int i = 0; i < stores; ++i) ids.push_back(fmt::format("p{}", i));
  int hits = 0;
  const auto lookupStart = Clock::now();
  for (int i = 0; i < lookups; ++i)
    hits += ShootingFitDisplayCache::cached(ids[i % stores], "none|asShot|r0|dev0") ? 1 : 0;
  const double lookupSeconds = std::chrono::duration<double>(Clock::now() - lookupStart).count() / lookups;

  std::mutex lock;
  std::unordered_map<std::string, ImageBitmapRef> plain;
  // The map keeps all 60 entries and evicts nothing, so each of its lookups hits and plainHits
  // ends at 200,000. That makes it the full count behind the slash in the printed hits.
  for (const auto& id : ids) plain.emplace(id + "|none|asShot|r0|dev0", fit);
  int plainHits = 0;
  const auto plainStart = Clock::now();
  for (int i = 0; i < lookups; ++i) {
    std::lock_guard guard(lock);
    // The joined key is built anew for each lookup, so the reference time covers a string
    // allocation and a lock without contention as well as the hash lookup.
    plainHits += plain.count(ids[i % stores] + "|none|asShot|r0|dev0") ? 1 : 0;
  }
  const double plainSeconds = std::chrono::duration<double>(Clock::now() - plainStart).count() / lookups;
  // The ledger has to be read before the removeAll at the end, which would leave nothing to
  // report.
  const auto [entries, bytes] = ShootingFitDisplayCache::debugCostLedger();
  std::printf(
      "case=fitCache stores=%d storeMicros=%.2f lookupMicros=%.3f lockedMapLookupMicros=%.3f ratio=%.2f "
      "hits=%d/%d entries=%lld heldMiB=%.1f budgetMiB=%.1f heldOfBudget=%.3f\n",
      stores, storeSeconds * 1e6, lookupSeconds * 1e6, plainSeconds * 1e6, lookupSeconds / plainSeconds, hits,
      plainHits, static_cast<long long>(entries), mib(bytes), mib(ShootingFitDisplayCache::byteLimit),
      static_cast<double>(bytes) / static_cast<double>(ShootingFitDisplayCache::byteLimit));
  ShootingFitDisplayCache::removeAll();
}

void recommendCase(int repetitions) {
  using K = ShootingImageResourceKind;
  const K kinds[] = {K::zoomDetailCache, K::rawDevelopCache, K::fitPreview, K::thumbnail,
                     K::nativeInspection};
  std::vector<ShootingImageResourceRecord> records;
  // The 10,000 records spread over 500 photos, 20 to each. As 500 is a multiple of 5, all records
  // of one photo share a kind: photo1 has only rawDevelopCache. Every 17th record is pinned, 589
  // in all.
  for (int i = 0; i < 10000; ++i) {
    // The byte cost matches 2400 * 1600 * 4. Since 7919 shares no factor with 10,000, the last-use
    // times are the numbers 0 to 9999 shuffled without repeats: record 1 gets 7919 and record 2
    // gets 5838. Every third record carries an optional number, such as 2 for record 6.
    records.push_back(ShootingImageResourceRecord::make(
        fmt::format("r{}", i), fmt::format("photo{}", i % 500), kinds[i % 5],
        i % 17 == 0 ? ShootingImageResourceRetention::pinned : ShootingImageResourceRetention::reusable, 2400,
        1600, 15'360'000, "", "bench", 0, static_cast<double>((i * 7919) % 10000), true,
        i % 3 == 0 ? std::optional<std::uint64_t>(i / 3) : std::nullopt));
  }
  // Four protected photos cover 80 of the records.
  const std::set<std::string> protect{"photo1", "photo2", "photo3", "photo4"};
  std::size_t candidates = 0;
  const double policy = timeIt(repetitions, [&] {
    // Only the number of candidates is kept, and printing it shows that the policy had real work
    // to do.
    candidates = ShootingImageResourceBudgetPolicy::recommendEvictions(
                     records, ShootingImageResourceBudgetPolicy::softControlledTotalBytes, protect)
                     .size();
  });
  const double sort = timeIt(repetitions, [&] {
    // Sorting a fresh copy gives each repetition the same shuffled input; sorting in place would
    // hand later runs a sorted list. The copy is part of the reference time.
    auto copy = records;
    std::stable_sort(copy.begin(), copy.end(),
                     [](const auto& a, const auto& b) { return a.lastUsedAt < b.lastUsedAt; });
  });
  std::printf(
      "case=recommendEvictions records=10000 candidates=%zu millis=%.3f stableSortMillis=%.3f ratio=%.2f\n",
      candidates, policy * 1e3, sort * 1e3, policy / sort);
}

// Fills each cache with more than one large bitmap and compares the bytes it reports with its
// limit. Nothing is timed here, so it takes no repetition count.
void heldBytesCase() {
  ShootingScreenProxyCache::removeAll();
  std::vector<ImageBitmapRef> sources;
  const auto proxy = texture(3200, 2133);
  for (int i = 0; i < 10; ++i) {
    // The ten small sources stay alive in the vector for the whole case, so they are distinct
    // bitmaps with distinct addresses while the cache is in use. The one large proxy is stored for
    // each, about 260 MiB in all if charged per entry.
    sources.push_back(texture(8, 8));
    ShootingScreenProxyCache::store(proxy, *sources.back(), 3200);
  }
  std::printf("case=proxyCacheHeld stored=10 entries=%zu heldMiB=%.1f budgetMiB=%.1f heldOfBudget=%.3f\n",
              ShootingScreenProxyCache::count(), mib(ShootingScreenProxyCache::totalCost()),
              mib(ShootingScreenProxyCache::byteLimit),
              static_cast<double>(ShootingScreenProxyCache::totalCost()) /
                  static_cast<double>(ShootingScreenProxyCache::byteLimit));
  ShootingScreenProxyCache::removeAll();

  ShootingZoomDetailCache::removeAll();
  // One detail bitmap has 4600 * 3067 * 4 = 56,432,800 bytes of pixels, about 53.8 MiB, so eight
  // entries come to about 430 MiB when each is charged in full.
  const auto detail = texture(4600, 3067);
  for (int i = 0; i < 8; ++i) {
    ShootingZoomDetailCache::store(detail,
                                   ShootingZoomDetailCachePolicy::cacheKey(fmt::format("p{}", i), 4600, "r"),
                                   "none|asShot|r0|dev0");
  }
  // The total is taken while the entries are still held, and the same value feeds both the MiB
  // figure and the share of the budget.
  const auto held = ShootingZoomDetailCache::totalCost();
  std::printf("case=zoomCacheHeld stored=8 entries=%zu heldMiB=%.1f budgetMiB=%.1f heldOfBudget=%.3f\n",
              ShootingZoomDetailCache::knownKeys().size(), mib(held),
              mib(ShootingZoomDetailCachePolicy::byteLimit),
              static_cast<double>(held) / static_cast<double>(ShootingZoomDetailCachePolicy::byteLimit));
  ShootingZoomDetailCache::removeAll();
}

}  // namespace

int main(int argc, char** argv) {
  // A count below 1, or text that atoi reads as 0, becomes 1, so no median is taken of an empty
  // list.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  proxyCase(repetitions);
  fitCacheCase();
  // This case repeats at least 5 times, even with the default of 3. The two cache cases run once
  // whatever the argument, and each clears the caches it uses before and after.
  recommendCase(std::max(repetitions, 5));
  heldBytesCase();
  return 0;
}
