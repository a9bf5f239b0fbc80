// The viewer's speed beside references measured in the same run: the next photo from a warm fit cache
// until it is painted (median and p95, against one 60 Hz frame), "100%" until the native bitmap is
// painted (cold: decoded from the file; warm: already in memory), one plain repaint of a widget of the
// same size, and what vips itself takes to read the file (`vips avg`) and to make a 3200-pixel
// thumbnail (`vipsthumbnail -s 3200`). A 1600 x 1000 viewer on the offscreen platform; 24 MP JPEGs
// made by vips.
#include <QApplication>
#include <QScreen>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Mac/Viewer/Views/ShootingImageCanvas.hpp"
#include "Mac/Viewer/Views/ShootingZoomView.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ImageIO/ImageReader.hpp"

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

double timed(const std::vector<std::string>& argv) {
  const auto start = Clock::now();
  run(argv);
  return ms(Clock::now() - start);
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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  char folderPattern[] = "/tmp/kelmora-viewer-bench-XXXXXX";
  if (!mkdtemp(folderPattern)) return 1;
  const std::filesystem::path folder = folderPattern;
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 3; ++i) {
    std::string index = std::to_string(i);
    std::string noiseName = "n";
    noiseName.append(index).append(".v");
    std::string fileName = "photo";
    fileName.append(index).append(".jpg");
    const auto noise = folder / noiseName;
    const auto file = folder / fileName;
    std::string target = file.string();
    target.append("[Q=90]");
    if (!run({"vips", "gaussnoise", noise.string(), "6000", "4000", "--mean", "128", "--sigma", "40"}) ||
        !run({"vips", "cast", noise.string(), target, "uchar"})) {
      std::fprintf(stderr, "needs vips\n");
      return 1;
    }
    std::filesystem::remove(noise);
    files.push_back(file);
  }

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
  const double avg = timed({"vips", "avg", files[0].string()});
  const double thumb =
      timed({"vipsthumbnail", "-s", "3200", "-o", (folder / "t_%s.jpg").string(), files[0].string()});

  const double median = percentile(steps, 0.5), p95 = percentile(steps, 0.95);
  std::printf("viewer 1600x1000, 24 MP JPEGs\n");
  std::printf("next photo (warm fit cache) until painted: median %.2f ms, p95 %.2f ms\n", median, p95);
  std::printf("  / frame period %.2f ms: median x%.2f, p95 x%.2f\n", frame, median / frame, p95 / frame);
  std::printf("  / plain repaint %.2f ms: median x%.1f\n", repaint, median / std::max(repaint, 0.001));
  std::printf("100%% until native painted: cold median %.1f ms, warm median %.2f ms\n", percentile(cold, 0.5),
              percentile(warm, 0.5));
  std::printf("  cold / vips avg %.1f ms: x%.2f; cold / vipsthumbnail -s 3200 %.1f ms: x%.2f\n", avg,
              percentile(cold, 0.5) / avg, thumb, percentile(cold, 0.5) / thumb);
  std::printf("  warm / frame period: x%.2f\n", percentile(warm, 0.5) / frame);
  std::filesystem::remove_all(folder);
  return 0;
}
