// The crop editor's speed beside references measured in the same run: the model operations the surface
// runs on every drag, wheel and slider event (`zoomed`, `resized`, `withStraighten`) in microseconds,
// and one paint of the surface showing a 24 MP photo at crop zoom 1 and 4 beside one plain paint (its
// background filled) of a widget of the same size and the 16.7 ms frame period of a 60 Hz screen (target:
// within one frame), and the settled paint at zoom 4 once the sharp detail is drawn. 1600 x 1000 points on
// the offscreen platform; the photo is made in memory.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Mac/Crop/Views/ShootingCropSurface.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"

namespace {

using namespace kelmora;
using Clock = std::chrono::steady_clock;

template <class F>
double medianMicroseconds(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f(i);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

ImageBitmapRef photo(int width, int height) {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 255 / height);
      p[2] = static_cast<std::uint8_t>(x * 255 / width);
      p[3] = 255;
    }
  }
  return *ImageBitmap::fromPremultipliedBGRA(width, height, static_cast<std::size_t>(width) * 4,
                                             std::move(bgra), {}, false);
}

}  // namespace

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const CropEditorModel base =
      CropEditorModel({6000, 4000}, std::nullopt).withStraighten(7, CropAspectLock::free());
  volatile double sink = 0;
  const double zoom = medianMicroseconds(2001, [&](int i) {
    sink = sink + base.zoomed(i % 2 ? 1.05 : 0.95, {0.4, 0.6}, CropAspectLock::threeTwo()).crop.width;
  });
  const double resize = medianMicroseconds(2001, [&](int i) {
    sink = sink + base.resized(base.crop, CropHandle::bottomRight, {-0.001 * (i % 50), -0.0005 * (i % 50)},
                               CropAspectLock::fourThree())
                      .crop.width;
  });
  const double straighten = medianMicroseconds(2001, [&](int i) {
    sink = sink + base.withStraighten(-20 + (i % 400) * 0.1, CropAspectLock::free()).crop.width;
  });
  std::printf("model per event (median of 2001): zoomed %.1f us, resized %.1f us, withStraighten %.1f us\n",
              zoom, resize, straighten);

  ShootingCropSurface surface;
  surface.resize(1600, 1000);
  surface.setGuideGrid(true, 2, 2);
  surface.show();
  const ImageBitmapRef image = photo(6000, 4000);
  const auto proxyStart = Clock::now();
  surface.setImage(ShootingDisplayGeometry::displayImage(image, nullptr, std::nullopt));
  const double proxyMs = std::chrono::duration<double, std::milli>(Clock::now() - proxyStart).count();
  surface.setModel(CropEditorModel({6000, 4000}, std::nullopt));

  QWidget plain;
  plain.setAutoFillBackground(true);
  plain.resize(1600, 1000);
  plain.show();
  MainQueue::runUntilIdle();
  // Every paint goes into one image kept across paints, as a window's backing store is: a fresh pixmap
  // per paint (grab) would count its page faults, which fall on the first fill of the surface only.
  QImage target(1600, 1000, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  const auto paint = [&target](QWidget& widget) { widget.render(&target); };

  const double plainPaint = medianMicroseconds(61, [&](int) { paint(plain); }) / 1000;
  const double paint1 =
      medianMicroseconds(
          61,
          [&](int i) {
            surface.setModel(
                CropEditorModel({6000, 4000}, std::nullopt).panned({0, 0}).withStraighten(i % 2, {}));
            paint(surface);
          }) /
      1000;
  const CropEditorModel zoomed4 = CropEditorModel({6000, 4000}, std::nullopt).zoomed(4, {0.5, 0.5}, {});
  const double paint4 = medianMicroseconds(61,
                                           [&](int i) {
                                             surface.setModel(zoomed4.panned({0.001 * (i % 2), 0}));
                                             paint(surface);
                                           }) /
                        1000;

  // Settled at zoom 4: the sharp render of the visible part from the native bitmap, made 0.12 s after the
  // paint that asked for it on the detail queue, then drawn as it stands by every paint of that state.
  surface.setDetailImage(image);
  surface.setModel(zoomed4);
  const auto detailStart = Clock::now();
  paint(surface);
  const bool detailed =
      MainQueue::runUntil([&] { return surface.hasDetailRender(); }, std::chrono::seconds(30));
  const double detailMs = std::chrono::duration<double, std::milli>(Clock::now() - detailStart).count();
  const double settled4 = medianMicroseconds(61, [&](int) { paint(surface); }) / 1000;

  std::printf(
      "surface paint, 24 MP photo on 1600 x 1000 (median of 61): zoom 1 %.2f ms, zoom 4 %.2f ms;\n"
      "  plain repaint %.2f ms; frame period 16.67 ms (zoom 4 at %.2f frames); proxy made once in %.0f ms\n"
      "  zoom 4 settled with the sharp detail %.2f ms (%.2f frames); detail %s %.0f ms after it was asked "
      "for (0.12 s wait included)\n",
      paint1, paint4, plainPaint, paint4 / 16.67, proxyMs, settled4, settled4 / 16.67,
      detailed ? "drawn" : "NOT drawn", detailMs);
  return sink > 0 ? 0 : 0;
}
