// Times stepping to the next photo in the shooting workspace's viewer, in shootings of 1,000 and 10,000
// photos made of 24-megapixel JPEGs, beside `vipsthumbnail -s 2400` of the same file in the same run,
// and prints one "case=<name> ..." line per figure:
// - warm step: the main thread's busy time of selecting the next photo (what the selection's
//   selectRelative(1) does to the viewer) until its bitmap is published, median and p99, against one
//   16 ms frame; the neighbours are prefetched and the prefetch has settled before each step;
// - cold step: the same after the viewer's bitmap caches were reset, with the wall time until publication
//   (the decode runs on the preview queue);
// - bytes held by the fit display cache, the ledger's soft-controlled total and the filmstrip thumbnails
//   against their budgets (fit 768 MiB, thumbnails 80 MiB / 400, soft 1,120 MiB).
//
//   bench_ShootingWorkspaceStepBench [steps]
// Needs the vips and vipsthumbnail programs.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/ImagePipeline/ShootingFitDisplayCache.hpp"
#include "Mac/ImagePipeline/ShootingImageResourceLedger.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"

namespace {

using namespace kelmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A 6000 x 4000 JPEG of mild noise (about 10 MB, like a camera's), made by vips.
fs::path makePhoto(const fs::path& folder, int n) {
  const fs::path file = folder / fmt::format("IMG_{:04}.jpg", n);
  const std::string v = (folder / "n.v").string(), c = (folder / "c.v").string(),
                    rgb = (folder / "rgb.v").string();
  const bool made = run(fmt::format("vips gaussnoise {} 6000 4000 --mean {} --sigma 12", v, 100 + n * 7)) &&
                    run(fmt::format("vips cast {} {} uchar", v, c)) &&
                    run(fmt::format("vips bandjoin \"{} {} {}\" {}", c, c, c, rgb)) &&
                    run(fmt::format("vips copy {} {}[Q=90]", rgb, file.string()));
  if (!made) {
    std::fprintf(stderr, "vips is needed to make the photos\n");
    std::exit(2);
  }
  return file;
}

// The least of a workspace model: a filmstrip and its selection.
struct MinimalModel {
  std::vector<ShootingFilmstripItem> items;
  std::vector<std::string> ids;
  std::optional<std::string> selected;
  std::atomic<std::int64_t> generation{1};

  ShootingWorkspaceViewer::Host host() {
    ShootingWorkspaceViewer::Host h;
    h.filmstripItems = [this]() -> const std::vector<ShootingFilmstripItem>& { return items; };
    h.visibleFilmstripIDs = [this] { return ids; };
    h.selectedPhotoID = [this] { return selected; };
    h.setSelectedPhotoID = [this](const std::string& id) { selected = id; };
    h.workspaceGeneration = [this] { return generation.load(); };
    return h;
  }

  // The filmstrip thumbnails over the same filmstrip, with a viewport of eight photos at `viewportFirst`
  // and no edits, white-balance work or playback.
  int viewportFirst = 0;
  ShootingWorkspaceThumbnails::Host thumbnailsHost() {
    using Image = ShootingDisplayImage;
    ShootingWorkspaceThumbnails::Host h;
    h.filmstripItem = [this](const std::string& id) -> std::optional<ShootingFilmstripItem> {
      for (const auto& it : items)
        if (it.id == id) return it;
      return std::nullopt;
    };
    h.updateFilmstripItem = [this](const std::string& id,
                                   const std::function<void(ShootingFilmstripItem&)>& f) {
      for (auto& it : items)
        if (it.id == id) f(it);
    };
    h.visibleFilmstripIDs = [this] { return ids; };
    h.selectedPhotoID = [this] { return selected; };
    h.viewportFirst = [this] { return viewportFirst; };
    h.viewportCount = [] { return 8; };
    h.currentSessionID = [] { return std::optional<UUID>(); };
    h.workspaceGeneration = [this] { return generation.load(); };
    h.libraryRoot = [] { return fs::path(); };
    h.photoCrop = [](const std::string&) { return std::optional<PhotoCropGeometry>(); };
    h.developDraft = [] { return std::optional<std::pair<std::string, ShootingDevelopSettings>>(); };
    h.storedDevelopSettings = [](const std::string&) { return std::optional<ShootingDevelopSettings>(); };
    h.renderedCorrection = [](const std::string&, const std::string&) {
      return std::optional<ShootingRenderedWhiteBalance>();
    };
    h.currentOriginalStamp = [](const fs::path&, bool) { return std::optional<ShootingFileStamp>(); };
    h.cachedStamp = [](const std::string&) { return std::optional<ShootingFileStamp>(); };
    h.photoFileExists = [](const std::string&, const std::string& path) { return fs::exists(path); };
    h.playbackOccupancy = [] { return std::pair<bool, std::optional<std::string>>(false, std::nullopt); };
    h.largePreviewIsFinal = [] { return true; };
    h.largePreviewToken = [this] { return selected.value_or(""); };
    h.hasLargePreview = [] { return true; };
    h.setLargePreview = [](const Image&) {};
    h.viewerPreviewTier = [] { return ShootingPreviewTier::largePreviewReady; };
    h.setViewerPreviewTier = [](ShootingPreviewTier) {};
    h.currentViewerEditToken = [](const std::string&) { return std::string(); };
    h.viewerFullFrameImage = [](const std::string&, const std::string&) { return ImageBitmapRef(); };
    h.previewCacheImage = [](const std::string&) { return std::optional<Image>(); };
    h.previewQueue = [] { return DispatchQueue::global(); };
    h.whiteBalanceThumbOutstanding = [](const std::string&) { return false; };
    h.finishWhiteBalanceThumb = [](const std::string&, bool) {};
    h.whiteBalanceThumbMissing = [](const std::string&) { return false; };
    h.whiteBalanceThumbIsRaw = [](const std::string&) { return false; };
    h.settleWhiteBalanceThumb = [](const std::string&) {};
    h.takeWhiteBalanceReloadIDs = [] { return std::optional<std::set<std::string>>(); };
    h.requeueWhiteBalanceThumbs = [](const std::vector<std::string>&, const std::vector<std::string>&) {};
    h.prioritizeWhiteBalanceThumbs = [](const std::vector<std::string>&) {};
    return h;
  }
};

struct StepTiming {
  double busyMs = 0;  // main-thread time spent until publication
  double wallMs = 0;  // until publication
};

// Selects item `index` and drives the main queue until the viewer publishes a preview for it.
StepTiming step(ShootingWorkspaceViewer& viewer, MinimalModel& model, std::size_t index) {
  const auto& item = model.items[index];
  StepTiming timing;
  const auto start = Clock::now();
  viewer.beginViewerSelection(item.id, item.path);
  timing.busyMs += ms(Clock::now() - start);
  auto published = [&] {
    return viewer.largePreview->has_value() &&
           *viewer.viewerPreviewTier == ShootingPreviewTier::largePreviewReady && model.selected == item.id;
  };
  while (!published()) {
    const auto before = Clock::now();
    if (MainQueue::drain() > 0) {
      timing.busyMs += ms(Clock::now() - before);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  timing.wallMs = ms(Clock::now() - start);
  return timing;
}

// Drives the main queue until both prefetchers are idle.
void settle(ShootingWorkspaceViewer& viewer) {
  MainQueue::runUntil(
      [&] {
        return !viewer.previewPrefetchInflight() && viewer.fitPrefetchInflightIDs().empty() &&
               *viewer.usbPreviewPending == 0;
      },
      std::chrono::seconds(120));
  // A completion may start the next job: settle until a drain starts nothing new.
  for (int i = 0; i < 50 && (viewer.previewPrefetchInflight() || !viewer.fitPrefetchInflightIDs().empty());
       ++i) {
    MainQueue::runUntil(
        [&] { return viewer.fitPrefetchInflightIDs().empty() && !viewer.previewPrefetchInflight(); },
        std::chrono::seconds(120));
  }
}

void runShooting(std::size_t photoCount, const std::vector<fs::path>& files, int steps, double vipsMs) {
  MinimalModel model;
  for (std::size_t i = 0; i < photoCount; ++i) {
    ShootingFilmstripItem it;
    it.id = fmt::format("photo-{:05}", i);
    it.path = files[i % files.size()].string();
    model.items.push_back(it);
    model.ids.push_back(it.id);
  }
  ShootingFitDisplayCache::removeAll();
  auto viewer = ShootingWorkspaceViewer::make(model.host());
  const std::size_t first = photoCount / 2;
  step(*viewer, model, first);
  settle(*viewer);

  std::vector<double> warmBusy, warmWall;
  for (int s = 1; s <= steps; ++s) {
    const auto timing = step(*viewer, model, first + std::size_t(s));
    warmBusy.push_back(timing.busyMs);
    warmWall.push_back(timing.wallMs);
    settle(*viewer);
  }
  std::printf(
      "case=warmStep photos=%zu steps=%d busyMedianMs=%.3f busyP99Ms=%.3f frameMs=16 medianOfFrame=%.3f "
      "p99OfFrame=%.3f wallMedianMs=%.3f\n",
      photoCount, steps, percentile(warmBusy, 0.5), percentile(warmBusy, 0.99),
      percentile(warmBusy, 0.5) / 16.0, percentile(warmBusy, 0.99) / 16.0, percentile(warmWall, 0.5));

  // The filmstrip around the selection: its window and the open shooting's cold warm-up of 50 photos,
  // decoded to their thumbnails before the bytes are counted.
  model.viewportFirst = static_cast<int>(first);
  auto thumbnails = ShootingWorkspaceThumbnails::make(model.thumbnailsHost());
  thumbnails->scheduleColdFilmstripThumbWarmup(50);
  MainQueue::runUntil(
      [&] {
        return thumbnails->bitmapCache().count() >= 50 && thumbnails->thumbScheduler().active() == 0 &&
               thumbnails->thumbScheduler().queued().empty();
      },
      std::chrono::seconds(300));

  const auto [fitEntries, fitBytes] = ShootingFitDisplayCache::debugCostLedger();
  const auto snapshot = ShootingImageResourceLedger::shared().snapshot(
      ShootingImageResourceBudgetPolicy::softControlledTotalBytes);
  const double mib = 1024.0 * 1024.0;
  std::printf(
      "case=bytesHeld photos=%zu fitEntries=%lld fitMiB=%.1f fitBudgetMiB=%.0f softMiB=%.1f "
      "softBudgetMiB=%.0f "
      "previewCacheEntries=%zu thumbnailsMiB=%.1f thumbnailBudgetMiB=80 thumbnailEntries=%zu "
      "thumbnailBudgetEntries=400\n",
      photoCount, static_cast<long long>(fitEntries), double(fitBytes) / mib,
      double(ShootingFitDisplayCache::byteLimit) / mib,
      double(snapshot.controlledMaterializedBytesEstimate) / mib,
      double(ShootingImageResourceBudgetPolicy::softControlledTotalBytes) / mib,
      viewer->previewCache().size(), double(thumbnails->bitmapCache().totalCost()) / mib,
      thumbnails->bitmapCache().count());
  thumbnails.reset();

  std::vector<double> coldBusy, coldWall;
  for (int s = 1; s <= std::max(3, steps / 5); ++s) {
    viewer->clearViewerBitmapCaches("bench");
    MainQueue::runUntilIdle();
    const auto timing = step(*viewer, model, first + std::size_t(steps + s));
    coldBusy.push_back(timing.busyMs);
    coldWall.push_back(timing.wallMs);
    settle(*viewer);
  }
  std::printf(
      "case=coldStep photos=%zu steps=%zu busyMedianMs=%.3f busyP99Ms=%.3f wallMedianMs=%.3f "
      "vipsthumbnailMs=%.3f wallOfVips=%.3f\n",
      photoCount, coldBusy.size(), percentile(coldBusy, 0.5), percentile(coldBusy, 0.99),
      percentile(coldWall, 0.5), vipsMs, percentile(coldWall, 0.5) / vipsMs);
  viewer->releaseShootingViewerResources("bench");
  MainQueue::runUntilIdle();
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(3, std::atoi(argv[1])) : 40;
  const fs::path folder = fs::temp_directory_path() / fmt::format("kelmora-step-bench-{}", ::getpid());
  fs::create_directories(folder);
  std::vector<fs::path> files;
  for (int i = 0; i < 8; ++i) files.push_back(makePhoto(folder, i));

  std::vector<double> vips;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    run(fmt::format("vipsthumbnail -s 2400 {} -o {}", files[0].string(), (folder / "thumb.jpg").string()));
    vips.push_back(ms(Clock::now() - start));
  }
  std::printf("case=vipsthumbnail2400 file=6000x4000.jpg medianMs=%.3f\n", percentile(vips, 0.5));

  for (std::size_t count : {std::size_t(1000), std::size_t(10000)})
    runShooting(count, files, steps, percentile(vips, 0.5));
  std::error_code error;
  fs::remove_all(folder, error);
  return 0;
}
