// Times RAW development of a 24-megapixel DNG (a 6000 x 4000 chart made here with libtiff) beside
// references measured in the same run, and prints one "case=<name> ..." line per case:
// - fit: our develop at 3200 px as shot, from the file, beside `dcraw_emu -w -h` (half size) of the
//   same file (target: ratio <= 0.6);
// - native: our 6000 x 4000 develop beside `dcraw_emu -w` (AHD) (target: ratio <= 1.0);
// - record: one full develop record (every slider and the HSL mixer) on the 3200 px float base, as a
//   slider's draft, beside one in-process `vips linear` pass over the same base (targets: ratio <= 0.5
//   and <= 33 ms);
// - proxy: the screen proxy 6000 -> 3200 beside `vips resize` (Lanczos3) of the same bitmap (target:
//   ratio <= 1.0);
// then the peak resident memory of the process.
//
//   bench_RawDevelopBench [repetitions] [fit|native|record|proxy]
//
// A case named second runs alone (with its reference), for a profiler.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Platform/ImageIO/ImageIORuntime.hpp"
#include "Platform/ImageIO/RawDevelopDecoder.hpp"
#include "Platform/ImageProcessing/ImageResampling.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

extern char** environ;

namespace {

using namespace kelmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

template <typename F>
double medianSeconds(int repetitions, F&& run) {
  std::vector<double> seconds;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = Clock::now();
    run();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

// dcraw_emu with an argument vector (no shell), its output into the scratch folder; false when it is
// missing or fails.
bool dcrawEmu(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = "dcraw_emu";
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "dcraw_emu", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ShootingRawRenderRequest rawRequest(bool native) {
  return *ShootingRawRenderRequest::make("bench.dng", ShootingWhiteBalance::asShot(), 3200, false, native,
                                         std::nullopt);
}

double vipsLinearSeconds(const FloatImage& base, int repetitions) {
  VipsImage* in = vips_image_new_from_memory(base.samples().data(), base.byteCount(), base.width(),
                                             base.height(), 3, VIPS_FORMAT_FLOAT);
  const double seconds = medianSeconds(repetitions, [&] {
    VipsImage* out = nullptr;
    if (vips_linear1(in, &out, 1.5, 0.01, nullptr) != 0) std::abort();
    void* bytes = vips_image_write_to_memory(out, nullptr);
    g_free(bytes);
    g_object_unref(out);
  });
  g_object_unref(in);
  return seconds;
}

double vipsResizeSeconds(const ImageBitmap& bitmap, int repetitions) {
  const auto pixels = bitmap.pixels();
  VipsImage* in = vips_image_new_from_memory(pixels.data(), pixels.size(), bitmap.width(), bitmap.height(), 4,
                                             VIPS_FORMAT_UCHAR);
  const double scale = 3200.0 / std::max(bitmap.width(), bitmap.height());
  const double seconds = medianSeconds(repetitions, [&] {
    VipsImage* out = nullptr;
    if (vips_resize(in, &out, scale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) std::abort();
    void* bytes = vips_image_write_to_memory(out, nullptr);
    g_free(bytes);
    g_object_unref(out);
  });
  g_object_unref(in);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string only = argc > 2 ? argv[2] : "";
  const auto runs = [&](const char* name) { return only.empty() || only == name; };
  imageio::ensureStarted();
  const fs::path dir = fs::temp_directory_path() / ("kelmora-rawbench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "bench.dng";
  testing::RawChart chart;
  chart.width = 6000;
  chart.height = 4000;
  if (!testing::writeRawChart(file, chart)) {
    std::fprintf(stderr, "could not write the chart\n");
    return 1;
  }
  const std::string identity = "bench|" + file.string();

  // Each run starts from the file: the service keeps no decode, base or open file between them.
  if (runs("fit")) {
    const double fit = medianSeconds(repetitions, [&] {
      ShootingRawDevelopment::removeAll();
      if (!ShootingRawDevelopment::image(file, rawRequest(false), identity,
                                         ShootingRawDevelopPriority::interactiveFit, "bench", 0, 0, false))
        std::abort();
    });
    const double dcrawHalf = medianSeconds(repetitions, [&] {
      if (!dcrawEmu({"-w", "-h", file.string()})) std::abort();
    });
    std::printf("case=fit ours_ms=%.0f dcraw_emu_w_h_ms=%.0f ratio=%.3f target=0.6\n", fit * 1e3,
                dcrawHalf * 1e3, fit / dcrawHalf);
  }

  ImageBitmapRef native;
  const auto developNative = [&] {
    ShootingRawDevelopment::removeAll();
    native =
        ShootingRawDevelopment::image(file, rawRequest(true), identity,
                                      ShootingRawDevelopPriority::interactiveNative, "bench", 0, 0, false);
    if (!native) std::abort();
  };
  if (runs("native")) {
    const double ours = medianSeconds(repetitions, developNative);
    const double dcrawFull = medianSeconds(repetitions, [&] {
      if (!dcrawEmu({"-w", file.string()})) std::abort();
    });
    std::printf("case=native ours_ms=%.0f dcraw_emu_w_ms=%.0f ratio=%.3f target=1.0\n", ours * 1e3,
                dcrawFull * 1e3, ours / dcrawFull);
  } else if (runs("proxy")) {
    developNative();
  }

  if (runs("record")) {
    // The fit-size float base a slider's draft develops from.
    auto decoder = RawDevelopDecoder::open(file, std::uint64_t{1} << 28);
    if (!decoder) std::abort();
    RawDevelopDecoder::Options options;
    options.maxPixel = 3200;
    auto linear = (*decoder)->decodeHalfSize(options);
    if (!linear) std::abort();
    FloatImage half(linear->width, linear->height, 3);
    std::copy(linear->rgb.begin(), linear->rgb.end(), half.samples().begin());
    const auto base = ImageResampling::lanczos3(half, 3200, 2133);
    if (!base) std::abort();
    ShootingDevelopSettings settings;
    settings.exposure = 0.4;
    settings.contrast = 20;
    settings.highlights = -40;
    settings.shadows = 30;
    settings.whites = 10;
    settings.blacks = -10;
    settings.vibrance = 25;
    settings.saturation = 10;
    settings.hsl.red.hue = 10;
    settings.hsl.blue.saturation = -20;
    settings.hsl.green.luminance = 15;
    const double record = medianSeconds(repetitions * 3, [&] {
      if (!ShootingDevelopRender::apply(*base, settings, ShootingDevelopRender::Quality::interactive))
        std::abort();
    });
    const double vipsLinear = vipsLinearSeconds(*base, repetitions * 3);
    std::printf("case=record ours_ms=%.1f vips_linear_ms=%.1f ratio=%.3f target=0.5 target_ms=33\n",
                record * 1e3, vipsLinear * 1e3, record / vipsLinear);
  }

  if (runs("proxy")) {
    const double proxy = medianSeconds(repetitions, [&] {
      if (!ShootingRawDevelopment::makeScreenProxyCGImageUninstrumented(native, 3200)) std::abort();
    });
    const double vipsResize = vipsResizeSeconds(*native, repetitions);
    std::printf("case=proxy ours_ms=%.0f vips_resize_ms=%.0f ratio=%.3f target=1.0\n", proxy * 1e3,
                vipsResize * 1e3, proxy / vipsResize);
  }

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("case=memory peak_rss_mb=%.0f\n", double(usage.ru_maxrss) / 1024.0);
  ShootingRawDevelopment::removeAll();
  std::error_code error;
  fs::remove_all(dir, error);
  return 0;
}
