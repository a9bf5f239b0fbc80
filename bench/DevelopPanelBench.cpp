// The develop panel's speed beside references measured in the same run, one "case=<name> ..." line each:
// - analysis: the 512-pixel analysis copy of a 24 MP preview with its histogram and colour statistics
//   (what the panel's histogram and automatic tone compute on their worker), beside libvips' own
//   `hist_find` of the same 24 MP image in this process (target ratio <= 1.0), and, for scale, `hist_find`
//   of the 512-pixel copy alone;
// - auto-tone: the automatic tone rule from a histogram and colour statistics, in microseconds per call
//   (target <= 1 ms);
// - slider-step: one exposure step of a held slider until the viewer has painted the developed preview,
//   through the real workspace window on the offscreen platform (the installed viewer and inspector, the
//   assembled model), median and p95 in ms beside the 16.67 ms frame period of a 60 Hz screen; the model
//   waits 50 ms after the last draft before it develops the preview, so "to_publish" (until the viewer's
//   picture is published) holds that wait and the develop, the rest is the repaint.
//
//   bench_DevelopPanelBench [steps]

#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QSlider>
#include <QThread>

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Develop/ShootingDevelopAnalysisImage.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingDevelopInspector.hpp"
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Mac/Viewer/Views/ShootingInspector.hpp"
#include "Mac/Viewer/Views/ShootingInspectorAdjustments.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"
#include "Mac/Workspace/Views/ShootingLiveViewPanes.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Platform/Undo/UndoManager.hpp"

namespace {

using namespace kelmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kAnalysisEdge = 512;
constexpr int kWidth = 6000, kHeight = 4000;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

template <class F>
std::vector<double> timesMs(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f(i);
    times.push_back(ms(Clock::now() - start));
  }
  return times;
}

// A photo-like 24 MP picture: smooth gradients with a fine pattern, so no bin stays empty.
ImageBitmapRef preview() {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      p[0] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xff);
      p[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
      p[2] = static_cast<std::uint8_t>(x * 255 / kWidth);
      p[3] = 255;
    }
  }
  return *ImageBitmap::fromPremultipliedBGRA(kWidth, kHeight, static_cast<std::size_t>(kWidth) * 4,
                                             std::move(bgra), {}, false);
}

// libvips' histogram of every band of the bitmap's memory, computed in full.
double vipsHistFindMs(const ImageBitmap& image) {
  VipsImage* in = vips_image_new_from_memory(image.pixels().data(), image.stride() * image.height(),
                                             image.width(), image.height(), 4, VIPS_FORMAT_UCHAR);
  if (!in) std::abort();
  const auto start = Clock::now();
  VipsImage* out = nullptr;
  if (vips_hist_find(in, &out, nullptr) != 0) std::abort();
  void* bytes = vips_image_write_to_memory(out, nullptr);
  const double taken = ms(Clock::now() - start);
  g_free(bytes);
  g_object_unref(out);
  g_object_unref(in);
  return taken;
}

void settle() {
  for (int i = 0; i < 4; ++i) {
    QApplication::processEvents();
    MainQueue::runUntilIdle();
  }
}

// Runs the event loop and the main queue until `done` or the deadline; true when done.
template <class Done>
bool pumpUntil(Done&& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    MainQueue::runUntilIdle();
    if (!done()) QThread::usleep(200);
  }
  return true;
}

// Notes the paint events of the viewer's canvases.
class PaintWatch : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

int analysisCases() {
  const ImageBitmapRef image = preview();
  const int runs = 31;
  ShootingDevelopHistogram histogram;
  ShootingDevelopColorStats stats;
  ImageBitmapRef copy;
  const auto ours = timesMs(runs, [&](int) {
    copy = ShootingDevelopRender::independentAnalysisImage(image, kAnalysisEdge);
    histogram = ShootingDevelopRender::histogram(*copy, kAnalysisEdge);
    stats = ShootingDevelopRender::colorStats(*copy, kAnalysisEdge);
  });
  std::vector<double> vipsFull, vipsCopy;
  for (int i = 0; i < runs; ++i) vipsFull.push_back(vipsHistFindMs(*image));
  for (int i = 0; i < runs; ++i) vipsCopy.push_back(vipsHistFindMs(*copy));
  const double median = percentile(ours, 0.5), anchor = percentile(vipsFull, 0.5);
  std::printf(
      "case=analysis copy=%dx%d samples=%lld median_ms=%.3f vips_hist_find_24mp_ms=%.3f ratio=%.3f "
      "target=1.0 vips_hist_find_copy_ms=%.3f\n",
      copy->width(), copy->height(), static_cast<long long>(histogram.sampleCount), median, anchor,
      median / anchor, percentile(vipsCopy, 0.5));

  volatile double sink = 0;
  for (const auto profile : kShootingDevelopAutoProfiles) {
    const ShootingDevelopSettings current;
    const auto times = timesMs(2001, [&](int) {
      sink = sink + ShootingDevelopAutoTone::settings(histogram, stats, profile, current).exposure;
    });
    std::printf("case=auto-tone profile=%s median_us=%.2f p95_us=%.2f target_us=1000\n",
                std::string(rawValue(profile)).c_str(), percentile(times, 0.5) * 1000,
                percentile(times, 0.95) * 1000);
  }
  return sink > 1e300 ? 1 : 0;
}

int sliderCase(int steps) {
  char pattern[] = "/tmp/kelmora-develop-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  const fs::path originals = root / "Originals";
  fs::create_directories(originals);
  QImage picture(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < kWidth; ++x) line[x] = qRgb(x * 255 / kWidth, y * 255 / kHeight, (x ^ y) & 0xff);
  }
  const fs::path file = originals / "IMG_00001.jpg";
  if (!picture.save(QString::fromStdString(file.string()), "JPEG", 85)) return 1;

  LiveShootingSession shooting;
  shooting.sessionID = UUID::random();
  shooting.name = "Bench";
  LiveShootingPhoto photo;
  photo.photoID = "p1";
  photo.sessionID = shooting.sessionID;
  photo.filename = "IMG_00001.jpg";
  photo.committedName = photo.filename;
  photo.receivedAt = Date::fromSecondsSince1970(2'000);
  shooting.photos.push_back(photo);

  auto flags = ShootingPhotoFlags::make({root / "shooting-photo-flags.json"});
  LiveShootingStore store(LiveShootingStore::Locations{root / "Library", std::nullopt});
  auto undo = std::make_shared<UndoManager>();
  auto defaults =
      std::make_shared<Defaults>("app.kelmora", root / "defaults.json", Defaults::Options{std::nullopt});
  ShootingWorkspaceAssembly::Options options;
  options.environment.store = &store;
  options.environment.defaults = defaults;
  options.flags = flags.get();
  auto workspace = std::make_unique<ShootingWorkspaceAssembly>(std::move(options));
  if (!workspace->topics().history()->presentLiveHistory(
          shooting, [&](const LiveShootingPhoto& p) -> std::optional<fs::path> {
            return originals / p.committedName;
          })) {
    std::fprintf(stderr, "the shooting did not open\n");
    return 1;
  }

  ShootingLiveViewInputs inputs;
  inputs.workspace = workspace.get();
  auto view = std::make_unique<ShootingLiveView>(inputs, defaults, nullptr,
                                                 std::make_shared<ShootingLiveViewPanes>());
  view->setUndoManager(undo);
  view->resize(1600, 1000);
  view->show();
  settle();
  auto& viewer = *workspace->viewer();
  if (!pumpUntil([&] { return viewer.largePreview.value() && viewer.largePreview.value()->bitmap; },
                 std::chrono::seconds(30))) {
    std::fprintf(stderr, "the viewer showed no preview\n");
    return 1;
  }
  // Neither type declares its own meta-object, so they are found by their C++ types.
  auto* inspector = dynamic_cast<ShootingInspector*>(view->inspector());
  if (!inspector) {
    std::fprintf(stderr, "the window has no inspector\n");
    return 1;
  }
  inspector->cropSession().choosePane(ShootingInspectorPane::adjustments);
  settle();
  ShootingDevelopInspector* panel =
      inspector->adjustmentsPage() ? inspector->adjustmentsPage()->develop() : nullptr;
  if (!panel || panel->sliders().empty()) {
    std::fprintf(stderr, "the adjustments page has no develop panel\n");
    return 1;
  }
  PaintWatch watch;
  std::vector<ShootingImageCanvas*> canvases;
  for (QWidget* child : view->findChildren<QWidget*>()) {
    if (auto* canvas = dynamic_cast<ShootingImageCanvas*>(child)) canvases.push_back(canvas);
  }
  for (auto* canvas : canvases) canvas->installEventFilter(&watch);
  if (canvases.empty()) {
    std::fprintf(stderr, "the window has no viewer canvas\n");
    return 1;
  }

  std::optional<Clock::time_point> published;
  auto subscription =
      viewer.largePreview.subscribe([&](const auto&) { published = Clock::now(); }, {.skipFirst = true});

  QSlider* exposure = panel->sliders().front().slider;
  exposure->setSliderDown(true);
  settle();
  std::vector<double> toPublish, toPaint;
  int missed = 0;
  for (int i = 0; i < steps; ++i) {
    published.reset();
    const int paintsBefore = watch.paints;
    const auto start = Clock::now();
    exposure->setValue(i % 2 ? 4 : 8);
    const bool painted =
        pumpUntil([&] { return published && watch.paints > paintsBefore; }, std::chrono::seconds(5));
    const auto end = Clock::now();
    if (!painted) {
      ++missed;
      continue;
    }
    toPublish.push_back(ms(*published - start));
    toPaint.push_back(ms(end - start));
  }
  // Left held: a release would commit, and this bench's shooting is not in the store.
  subscription = {};

  std::printf(
      "case=slider-step steps=%zu missed=%d median_ms=%.2f p95_ms=%.2f frame_ms=16.67 frames=%.2f "
      "to_publish_median_ms=%.2f\n",
      toPaint.size(), missed, percentile(toPaint, 0.5), percentile(toPaint, 0.95),
      percentile(toPaint, 0.5) / 16.67, percentile(toPublish, 0.5));
  view.reset();
  workspace.reset();
  settle();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  const int steps = argc > 1 ? std::atoi(argv[1]) : 60;
  if (VIPS_INIT(argv[0]) != 0) return 1;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (const int failed = analysisCases()) return failed;
  return sliderCase(steps);
}
