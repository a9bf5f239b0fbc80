// The viewer's speed beside references measured in the same run: the next photo from a warm fit cache
// until it is painted (median and p95, against one 60 Hz frame), "100%" until the native bitmap is
// painted (cold: decoded from the file; warm: already in memory), one plain repaint of a widget of the
// same size, and what libvips itself takes in this process to read the file (its average, as `vips avg`)
// and to make a 3200-pixel thumbnail into memory (as `vipsthumbnail -s 3200`, without a process start). A
// 1600 x 1000 viewer on the offscreen platform; 24 MP colour JPEGs (4:2:0, as cameras write them) made by
// vips.
//
// "100% from cold" (case=hundredFromCold) goes the application's road: the workspace viewer shows the
// photo fitted from its large preview, then a zoom to 100% asks it for the inspection bitmap (decoded
// from the file on its inspection queue) and the zoom view paints it; the time runs from the zoom until
// that paint, with its parts (until the decode is published, then apply and paint), one decode of the
// file through the reader and libvips' average of the same file in this process after each zoom. Photos
// without restart markers (as libvips writes them) decode on one core; photos with one after every row of
// MCUs (as many camera encoders write them) decode in bands on several.
#include <QApplication>
#include <QScreen>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Mac/Viewer/Views/ShootingZoomView.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "bench/BenchVipsAnchor.hpp"
#include "tests/Mac/Viewer/ViewerHostDefaults.hpp"

namespace {

using namespace kelmora;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ShootingDisplayImage fitImage(const std::filesystem::path& file) {
  ImageDecodeOptions options;
  options.maxPixelSize = 2400;
  const auto decoded = ImageReader::decode(file, options);
  const auto proxy = ShootingScreenProxyMaker::makeScreenProxyCGImage(decoded->bitmap, 2400);
  return ShootingDisplayGeometry::displayImage(decoded->bitmap, proxy, ShootingDisplaySize{6000, 4000});
}

ShootingDisplayImage nativeImage(const std::filesystem::path& file) {
  const auto decoded = ImageReader::decode(file);
  const auto proxy = ShootingScreenProxyMaker::makeScreenProxyCGImage(decoded->bitmap, 3200);
  return ShootingDisplayGeometry::displayImage(decoded->bitmap, proxy, ShootingDisplaySize{6000, 4000});
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(std::min<double>(values.size() - 1, p * (values.size() - 1) + 0.5));
  return values[index];
}

// The least of a workspace model for the viewer: a filmstrip and its selection.
struct BenchViewerHost final : test::ViewerHostDefaults {
  std::vector<ShootingFilmstripItem> items;
  std::vector<std::string> ids;
  std::optional<std::string> selected;

  const std::vector<ShootingFilmstripItem>& filmstripItems() override { return items; }
  std::vector<std::string> visibleFilmstripIDs() override { return ids; }
  std::optional<std::string> selectedPhotoID() override { return selected; }
  void setSelectedPhotoID(const std::string& id) override { selected = id; }
  std::int64_t workspaceGeneration() override { return 1; }
};

// Drives the main queue until `done`, napping briefly when it is empty (the work runs on other queues).
template <typename Done>
void driveUntil(Done done) {
  while (!done()) {
    if (MainQueue::drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Drives the main queue until the viewer's prefetchers are idle, so a zoom does not share the machine
// with the neighbours' decodes.
void settleViewer(ShootingWorkspaceViewer& viewer) {
  for (int i = 0; i < 50; ++i) {
    MainQueue::runUntil(
        [&] {
          return !viewer.prefetch().previewPrefetchInflight() &&
                 viewer.prefetch().fitPrefetchInflightIDs().empty() && *viewer.usbPreviewPending == 0;
        },
        std::chrono::seconds(120));
    MainQueue::runUntilIdle();
    if (!viewer.prefetch().previewPrefetchInflight() && viewer.prefetch().fitPrefetchInflightIDs().empty())
      return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  char folderPattern[] = "/tmp/kelmora-viewer-bench-XXXXXX";
  if (!mkdtemp(folderPattern)) return 1;
  const std::filesystem::path folder = folderPattern;
  // Three bands of noise of their own, so the chroma is not flat and costs what a photo's does.
  // (Names are appended, not concatenated: g++ 12 warns falsely on a literal plus a temporary string.)
  const auto named = [](const char* stem, int n, const char* extension) {
    return std::string(stem).append(std::to_string(n)).append(extension);
  };
  const auto band = [&](int n) { return (folder / named("b", n, ".v")).string(); };
  const auto rgb = (folder / "rgb.v").string();
  // Each photo twice: as libvips writes it (no restart markers, one scan to read from its start) and
  // with a restart marker after every row of MCUs, as many camera encoders write theirs.
  std::vector<std::filesystem::path> files, restartFiles;
  for (int i = 0; i < 3; ++i) {
    const auto file = folder / named("photo", i, ".jpg");
    const auto restartFile = folder / named("restart", i, ".jpg");
    bool made = true;
    for (int b = 0; b < 3 && made; ++b) {
      const auto noise = (folder / "n.v").string();
      made = run({"vips", "gaussnoise", noise, "6000", "4000", "--mean", std::to_string(110 + 10 * b + i),
                  "--sigma", "12"}) &&
             run({"vips", "cast", noise, band(b), "uchar"});
    }
    made =
        made && run({"vips", "bandjoin", band(0) + " " + band(1) + " " + band(2), rgb}) &&
        run({"vips", "copy", rgb, file.string() + "[Q=90,subsample-mode=on]", "--interpretation", "srgb"}) &&
        run({"vips", "copy", rgb, restartFile.string() + "[Q=90,subsample-mode=on,restart-interval=375]",
             "--interpretation", "srgb"});
    if (!made) {
      std::fprintf(stderr, "needs vips\n");
      return 1;
    }
    files.push_back(file);
    restartFiles.push_back(restartFile);
  }
  for (int b = 0; b < 3; ++b) std::filesystem::remove(band(b));
  std::filesystem::remove(rgb);
  std::filesystem::remove(folder / "n.v");

  QWidget window;
  window.resize(1600, 1000);
  auto* view = new ShootingZoomView(&window);
  view->setGeometry(0, 0, 1600, 1000);
  window.show();
  QApplication::processEvents();
  const auto settle = [] {
    QApplication::processEvents();
    MainQueue::runUntilIdle();
  };

  // Warm fit cache: the fitted bitmaps are in memory; a step is the update plus one paint.
  std::vector<ShootingDisplayImage> fitted;
  for (const auto& file : files) fitted.push_back(fitImage(file));
  std::vector<double> steps;
  ShootingZoomViewInputs in;
  for (int i = 0; i < 45; ++i) {
    in.photoID = std::to_string(i % 3);
    in.image = fitted[static_cast<std::size_t>(i % 3)];
    const auto start = Clock::now();
    view->apply(in);
    view->canvas()->repaint();
    steps.push_back(ms(Clock::now() - start));
    settle();
  }
  steps.erase(steps.begin(), steps.begin() + 3);

  // "100%" until the native bitmap is painted.
  const auto hundred = [&](bool cold) {
    in.photoID.assign(1, 'h');
    in.image = fitted[0];
    view->apply(in);
    settle();
    const auto warmImage = cold ? ShootingDisplayImage{} : nativeImage(files[0]);
    const auto start = Clock::now();
    in.command = in.command.next(ShootingZoomCommand::hundred());
    view->apply(in);
    in.image = cold ? nativeImage(files[0]) : warmImage;
    view->apply(in);
    view->canvas()->repaint();
    const double took = ms(Clock::now() - start);
    in.command = in.command.next(ShootingZoomCommand::fit());
    view->apply(in);
    in.photoID.assign(1, 'r');
    in.image.reset();
    view->apply(in);
    settle();
    return took;
  };
  std::vector<double> cold, warm;
  for (int i = 0; i < 3; ++i) cold.push_back(hundred(true));
  for (int i = 0; i < 5; ++i) warm.push_back(hundred(false));

  // "100%" from cold through the workspace viewer: fitted from its large preview, then zoomed; libvips'
  // average of the same file after each zoom.
  struct RoadFigures {
    std::vector<double> total, untilPublished, paint, plainDecode, vipsAvg, ratio;
  };
  const auto road = [&](const std::vector<std::filesystem::path>& set) {
    auto host = std::make_shared<BenchViewerHost>();
    for (std::size_t i = 0; i < set.size(); ++i) {
      ShootingFilmstripItem item;
      item.id = named("v", static_cast<int>(i), "");
      item.path = set[i].string();
      host->items.push_back(item);
      host->ids.push_back(item.id);
    }
    auto viewer = ShootingWorkspaceViewer::make(test::viewerProviders(host));
    RoadFigures figures;
    for (int i = 0; i < 9; ++i) {
      const auto& item = host->items[static_cast<std::size_t>(i) % host->items.size()];
      viewer->beginViewerSelection(item.id, item.path);
      driveUntil([&] {
        return viewer->largePreview->has_value() &&
               *viewer->viewerPreviewTier == ShootingPreviewTier::largePreviewReady;
      });
      settleViewer(*viewer);
      in.photoID = item.id;
      in.image = *viewer->largePreview;
      in.command = in.command.next(ShootingZoomCommand::fit());
      view->apply(in);
      view->canvas()->repaint();
      settle();

      const auto start = Clock::now();
      in.command = in.command.next(ShootingZoomCommand::hundred());
      view->apply(in);
      viewer->inspection().ensureInspectionPreview(false, ShootingNativeRawTrigger::zoom);
      driveUntil([&] { return viewer->inspection().inspectionPreviewMatchesSelection(); });
      const auto decoded = Clock::now();
      in.image = *viewer->inspectionPreview;
      view->apply(in);
      view->canvas()->repaint();
      const auto painted = Clock::now();
      figures.total.push_back(ms(painted - start));
      figures.untilPublished.push_back(ms(decoded - start));
      figures.paint.push_back(ms(painted - decoded));
      settle();

      const auto plainStart = Clock::now();
      (void)ImageReader::decode(item.path);
      figures.plainDecode.push_back(ms(Clock::now() - plainStart));
      figures.vipsAvg.push_back(bench::vipsAverageMs(item.path));
      // Each zoom beside the anchor taken right after it, so a change of the machine's load between
      // zooms moves both.
      figures.ratio.push_back(figures.total.back() / figures.vipsAvg.back());
    }
    in.command = in.command.next(ShootingZoomCommand::fit());
    in.image.reset();
    view->apply(in);
    viewer->releaseShootingViewerResources("bench");
    settle();
    return figures;
  };
  const RoadFigures plainRoad = road(files), restartRoad = road(restartFiles);

  // References.
  const double frame =
      1000.0 / (window.screen() && window.screen()->refreshRate() > 0 ? window.screen()->refreshRate() : 60);
  QWidget plain;
  plain.resize(1600, 1000);
  plain.show();
  QApplication::processEvents();
  std::vector<double> repaints;
  for (int i = 0; i < 20; ++i) {
    const auto start = Clock::now();
    plain.repaint();
    repaints.push_back(ms(Clock::now() - start));
  }
  const double repaint = percentile(repaints, 0.5);
  std::vector<double> avgs;
  for (int i = 0; i < 5; ++i)
    avgs.push_back(bench::vipsAverageMs(files[static_cast<std::size_t>(i) % files.size()]));
  const double avg = percentile(avgs, 0.5);
  const double thumb = bench::vipsThumbnailMs(files[0], 3200);

  const double median = percentile(steps, 0.5), p95 = percentile(steps, 0.95);
  std::printf("viewer 1600x1000, 24 MP JPEGs\n");
  std::printf("next photo (warm fit cache) until painted: median %.2f ms, p95 %.2f ms\n", median, p95);
  std::printf("  / frame period %.2f ms: median x%.2f, p95 x%.2f\n", frame, median / frame, p95 / frame);
  std::printf("  / plain repaint %.2f ms: median x%.1f\n", repaint, median / std::max(repaint, 0.001));
  std::printf(
      "100%% until native painted (the bench's own decode and 3200 proxy, not the viewer's road): "
      "cold median %.1f ms, warm median %.2f ms\n",
      percentile(cold, 0.5), percentile(warm, 0.5));
  std::printf(
      "  cold / libvips avg in-process %.1f ms: x%.2f; cold / libvips thumbnail 3200 into memory, in-process "
      "%.1f ms: x%.2f\n",
      avg, percentile(cold, 0.5) / avg, thumb, percentile(cold, 0.5) / thumb);
  std::printf("  warm / frame period: x%.2f\n", percentile(warm, 0.5) / frame);
  for (const auto& [label, figures] :
       {std::pair{"noRestartMarkers", &plainRoad}, std::pair{"restartMarkerEveryMcuRow", &restartRoad}}) {
    const double total = percentile(figures->total, 0.5), anchor = percentile(figures->vipsAvg, 0.5);
    std::printf(
        "case=hundredFromCold files=%s medianMs=%.1f untilPublishedMs=%.1f applyAndPaintMs=%.1f "
        "readerDecodeMs=%.1f vipsAvgMs=%.1f ofVipsAvg=%.2f pairedOfVipsAvgMedian=%.2f\n",
        label, total, percentile(figures->untilPublished, 0.5), percentile(figures->paint, 0.5),
        percentile(figures->plainDecode, 0.5), anchor, total / anchor, percentile(figures->ratio, 0.5));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
