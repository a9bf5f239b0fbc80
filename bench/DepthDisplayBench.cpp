// The depth preview's present: a 1600 × 1200 refocused frame drawn by the present pipeline's triangle
// into a drawable of a typical viewer (1056 × 792), beside Qt's own smooth scaling of the same frame to
// the same size in the same run. The present runs on the main thread for every new frame.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Mac/Depth/KelmoraDepthMetalLayer.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"

namespace {

using namespace kelmora;

constexpr int frameWidth = 1600, frameHeight = 1200;
constexpr int drawableWidth = 1056, drawableHeight = 792;

const ImageBitmapRef& frameBitmap() {
  static const ImageBitmapRef bitmap = [] {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(frameWidth) * frameHeight * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
      rgba[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(i * 37);
    return *ImageBitmap::fromStraightRGBA(frameWidth, frameHeight, rgba);
  }();
  return bitmap;
}

void presentPipeline(benchmark::State& state) {
  const auto device = KelmoraDepthDevice::systemDefault();
  const auto& library = *device->defaultLibrary();
  const auto pipeline = KelmoraDepthRenderPipeline::make(library.function("kelmoraDepthPresentVertex"),
                                                         library.function("kelmoraDepthPresentFragment"),
                                                         KelmoraDepthPixelFormat::bgra8Unorm);
  const auto frame = KelmoraDepthTexture::wrapping(frameBitmap(), device->registryID());
  for (auto _ : state) {
    auto drawable = KelmoraDepthTexture::target(drawableWidth, drawableHeight,
                                                KelmoraDepthPixelFormat::bgra8Unorm, device->registryID());
    pipeline->draw(*frame, *drawable, 3);
    benchmark::DoNotOptimize(drawable->bytes().data());
  }
}

void qtSmoothScale(benchmark::State& state) {
  const ImageBitmapRef& bitmap = frameBitmap();
  const QImage source(bitmap->pixels().data(), bitmap->width(), bitmap->height(),
                      static_cast<qsizetype>(bitmap->stride()), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QImage scaled =
        source.scaled(drawableWidth, drawableHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(scaled.constBits());
  }
}

BENCHMARK(presentPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(qtSmoothScale)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        ms_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double present = ms_["presentPipeline/real_time"], qt = ms_["qtSmoothScale/real_time"];
    if (present > 0 && qt > 0)
      std::printf("present %.2f ms, Qt smooth scale %.2f ms: ratio %.2f\n", present, qt, present / qt);
  }

 private:
  std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
