// Times stepping to the next photo in the shooting workspace's viewer, in shootings of 1,000 and 10,000
// photos made of 24-megapixel JPEGs, beside libvips' thumbnail of the same file to 2400 px in memory, in
// this process (shrink-on-load and one resize, as `vipsthumbnail -s 2400` but without its process start),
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
// Needs the vips program (to make the photos).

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
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Viewer/ShootingImageResourceBudgetPolicy.hpp"
#include "bench/BenchVipsAnchor.hpp"
#include "tests/Mac/Viewer/ViewerHostDefaults.hpp"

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

  ShootingWorkspaceViewer::Providers host();

  int viewportFirst = 0;
  std::shared_ptr<ShootingWorkspaceThumbnails::Host> thumbnailsHost();
};

// The viewer over the filmstrip and its selection.
struct MinimalViewerHost final : test::ViewerHostDefaults {
  MinimalModel& m;
  explicit MinimalViewerHost(MinimalModel& model) : m(model) {}

  const std::vector<ShootingFilmstripItem>& filmstripItems() override { return m.items; }
  std::vector<std::string> visibleFilmstripIDs() override { return m.ids; }
  std::optional<std::string> selectedPhotoID() override { return m.selected; }
  void setSelectedPhotoID(const std::string& id) override { m.selected = id; }
  std::int64_t workspaceGeneration() override { return m.generation.load(); }
};

ShootingWorkspaceViewer::Providers MinimalModel::host() {
  return test::viewerProviders(std::make_shared<MinimalViewerHost>(*this));
}

// The filmstrip thumbnails over the same filmstrip, with a viewport of eight photos at `viewportFirst`
// and no edits, white-balance work or playback.
struct MinimalThumbnailsHost final : ShootingWorkspaceThumbnails::Host {
  ImageBitmapRef correctedRendered(const ImageBitmapRef& /*image*/,
                                   const ShootingRenderedWhiteBalance& /*balance*/,
                                   const std::string& /*fileIdentity*/,
                                   const std::optional<ShootingDevelopSettings>& /*develop*/) override {
    return nullptr;
  }
  int fitPrefetchInFlightCount() override { return 0; }
  ShootingWhiteBalance rawWhiteBalance(const std::string& /*photoID*/) override {
    return ShootingWhiteBalance::asShot();
  }
  bool updateFilmstripItems(const std::function<bool(ShootingFilmstripItem&)>& change) override {
    (void)change;
    return false;
  }
  bool viewerAllowsBackgroundWork() override { return true; }
  using Image = ShootingDisplayImage;
  MinimalModel& m;
  explicit MinimalThumbnailsHost(MinimalModel& model) : m(model) {}

  std::optional<ShootingFilmstripItem> filmstripItem(const std::string& id) override {
    for (const auto& it : m.items)
      if (it.id == id) return it;
    return std::nullopt;
  }
  void updateFilmstripItem(const std::string& id,
                           const std::function<void(ShootingFilmstripItem&)>& f) override {
    for (auto& it : m.items)
      if (it.id == id) f(it);
  }
  std::unordered_map<std::string, std::string> filmstripPaths() override {
    std::unordered_map<std::string, std::string> paths;
    for (const auto& it : m.items) paths.emplace(it.id, it.path);
    return paths;
  }
  std::vector<std::string> visibleFilmstripIDs() override { return m.ids; }
  std::optional<std::string> selectedPhotoID() override { return m.selected; }
  int viewportFirst() override { return m.viewportFirst; }
  int viewportCount() override { return 8; }
  std::optional<UUID> currentSessionID() override { return std::nullopt; }
  std::int64_t workspaceGeneration() override { return m.generation.load(); }
  fs::path libraryRoot() override { return fs::path(); }
  std::optional<PhotoCropGeometry> photoCrop(const std::string&) override { return std::nullopt; }
  std::optional<std::pair<std::string, ShootingDevelopSettings>> developDraft() override {
    return std::nullopt;
  }
  std::optional<ShootingDevelopSettings> storedDevelopSettings(const std::string&) override {
    return std::nullopt;
  }
  std::optional<ShootingRenderedWhiteBalance> renderedCorrection(const std::string&,
                                                                 const std::string&) override {
    return std::nullopt;
  }
  std::optional<ShootingFileStamp> currentOriginalStamp(const fs::path&, bool) override {
    return std::nullopt;
  }
  std::optional<ShootingFileStamp> cachedStamp(const std::string&) override { return std::nullopt; }
  bool photoFileExists(const std::string&, const std::string& path) override { return fs::exists(path); }
  std::pair<bool, std::optional<std::string>> playbackOccupancy() override { return {false, std::nullopt}; }
  bool largePreviewIsFinal() override { return true; }
  std::string largePreviewToken() override { return m.selected.value_or(""); }
  bool hasLargePreview() override { return true; }
  void setLargePreview(const Image&) override {}
  ShootingPreviewTier viewerPreviewTier() override { return ShootingPreviewTier::largePreviewReady; }
  void setViewerPreviewTier(ShootingPreviewTier) override {}
  std::string currentViewerEditToken(const std::string&) override { return std::string(); }
  ImageBitmapRef viewerFullFrameImage(const std::string&, const std::string&) override {
    return ImageBitmapRef();
  }
  std::optional<Image> previewCacheImage(const std::string&) override { return std::nullopt; }
  std::vector<std::string> viewerRawRenderKeys(const std::string&, const std::filesystem::path&) override {
    return {};
  }
  ImageBitmapRef cachedDevelopedFullFrame(const std::string&, const std::filesystem::path&) override {
    return ImageBitmapRef();
  }
  void showRawDevelopFailedNotice() override {}
  void icbg(const std::string&) override {}
  DispatchQueue previewQueue() override { return DispatchQueue::global(); }
  bool whiteBalanceThumbOutstanding(const std::string&) override { return false; }
  void finishWhiteBalanceThumb(const std::string&, bool, bool) override {}
  std::int64_t whiteBalanceRevision() override { return 0; }
  bool whiteBalanceThumbMissing(const std::string&) override { return false; }
  bool whiteBalanceThumbIsRaw(const std::string&) override { return false; }
  void settleWhiteBalanceThumb(const std::string&) override {}
  std::optional<std::set<std::string>> takeWhiteBalanceReloadIDs() override { return std::nullopt; }
  void requeueWhiteBalanceThumbs(const std::vector<std::string>&, const std::vector<std::string>&) override {}
  void prioritizeWhiteBalanceThumbs(const std::vector<std::string>&) override {}
};

std::shared_ptr<ShootingWorkspaceThumbnails::Host> MinimalModel::thumbnailsHost() {
  return std::make_shared<MinimalThumbnailsHost>(*this);
}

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
        return !viewer.prefetch().previewPrefetchInflight() &&
               viewer.prefetch().fitPrefetchInflightIDs().empty() && *viewer.usbPreviewPending == 0;
      },
      std::chrono::seconds(120));
  // A completion may start the next job: settle until a drain starts nothing new.
  for (int i = 0; i < 50 && (viewer.prefetch().previewPrefetchInflight() ||
                             !viewer.prefetch().fitPrefetchInflightIDs().empty());
       ++i) {
    MainQueue::runUntil(
        [&] {
          return viewer.prefetch().fitPrefetchInflightIDs().empty() &&
                 !viewer.prefetch().previewPrefetchInflight();
        },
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
  bench::vipsThumbnailMs(files[0], 2400);  // libvips' threads started and the file's pages read once
  for (int i = 0; i < 5; ++i) vips.push_back(bench::vipsThumbnailMs(files[0], 2400));
  std::printf(
      "case=vipsthumbnail2400 file=6000x4000.jpg medianMs=%.3f processors=%u "
      "anchor=in-process-vips_thumbnail-into-memory (the same decode to 2400 px the viewer makes)\n",
      percentile(vips, 0.5), ProcessInfo::activeProcessorCount());

  for (std::size_t count : {std::size_t(1000), std::size_t(10000)})
    runShooting(count, files, steps, percentile(vips, 0.5));
  std::error_code error;
  fs::remove_all(folder, error);
  return 0;
}
