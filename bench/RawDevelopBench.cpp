// Times RAW development of a 24-megapixel DNG (a 6000 x 4000 chart made here with libtiff) beside
// references measured in the same run, and prints one "case=<name> ..." line per case:
// - fit: our develop at 3200 px as shot, from the file, beside LibRaw's half-size develop of the same
//   file in this process (camera white balance, an 8-bit image in memory), taken in turns (target:
//   ratio <= 0.6);
// - native: our 6000 x 4000 develop from the file beside LibRaw's own develop of it in this process
//   (open, unpack, AHD with the camera's white balance, its colour conversion and an 8-bit image in
//   memory), on the same processors with the same number of threads (target: ratio <= 1.0);
// - native_memory: the peak resident memory of a process that does our native develop alone beside
//   that of `dcraw_emu -w` (AHD) on the same file (target: ratio <= 1.5); both are processes of their
//   own, so neither side's figure holds the other's;
// - agreement: for each test file (2400 x 1600 charts: plain, per-site black 2 x 2 and 4 x 4, a window
//   blown out under daylight and tungsten, the window at -1.5 EV, a bright unclipped orange, a default
//   crop), the fit view (the binned decode at 1280 px) against the export reduced to its size, CIEDE2000
//   pixel by pixel away from the chart's edges (targets: mean <= 1, max <= 2);
// - record: one full develop record (every slider and the HSL mixer) on the 3200 px float base, as a
//   slider's draft, beside one in-process `vips linear` pass over the same base, taken in turns
//   (targets: ratio <= 0.5 and <= 33 ms);
// - proxy: the screen proxy 6000 -> 3200 beside in-process `vips_resize` (Lanczos3) of the same bitmap,
//   taken in turns (target: ratio <= 1.0);
// then the peak resident memory of the process.
//
//   bench_RawDevelopBench [repetitions] [fit|native|native_memory|record|proxy|agreement]
//
// A case named second runs alone (with its reference), for a profiler.

#include <libraw/libraw.h>
#include <omp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Platform/ImageIO/ImageIORuntime.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Platform/ImageIO/RawDevelopDecoder.hpp"
#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/ImageResampling.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "tests/Support/ImageIO/ColourDifference.hpp"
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

// Medians of `repetitions` runs of `ours` and of `anchor` taken in turns, so that a machine whose load
// changes during the run weighs on both alike. With `warmUp`, one untimed run of each first (libvips'
// and the pool's threads started, the pages of their buffers touched); without, the first runs count
// as a photo's first develop does.
template <class A, class B>
std::pair<double, double> alternatingMedians(int repetitions, A&& ours, B&& anchor, bool warmUp = true) {
  if (warmUp) {
    ours();
    anchor();
  }
  std::vector<double> a, b;
  for (int i = 0; i < repetitions; ++i) {
    a.push_back(medianSeconds(1, ours));
    b.push_back(medianSeconds(1, anchor));
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return {a[a.size() / 2], b[b.size() / 2]};
}

// The high-water mark of a process's resident memory in MiB (VmHWM of its current image); nothing once it
// has ended.
std::optional<double> residentPeakMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return std::nullopt;
}

// A program with an argument vector (no shell); false when it is missing or fails. `peakMb` gets the
// child's own peak resident memory, read while it runs: the kernel's figure for an ended child starts
// from its parent's peak at the time of the spawn.
bool runChild(const std::string& program, const std::vector<std::string>& arguments,
              double* peakMb = nullptr) {
  std::vector<char*> argv;
  std::string name = program;
  argv.push_back(name.data());
  std::vector<std::string> copies = arguments;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  double peak = 0;
  while (true) {
    if (peakMb) {
      if (const auto now = residentPeakMb(pid)) peak = std::max(peak, *now);
    }
    const pid_t done = waitpid(pid, &status, peakMb ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (peakMb) *peakMb = peak;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// dcraw_emu, its output into the scratch folder.
bool dcrawEmu(const std::vector<std::string>& arguments, double* peakMb = nullptr) {
  return runChild("dcraw_emu", arguments, peakMb);
}

// LibRaw's own develop of the file in this process: open, unpack, then AHD (or the half-size image, the
// fit view's work) with the camera's white balance, its colour conversion to sRGB and an 8-bit image in
// memory. Its OpenMP threads are as many as ours.
void libRawDevelop(const fs::path& file, bool halfSize) {
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  if (halfSize) {
    raw->imgdata.params.half_size = 1;
  } else {
    raw->imgdata.params.user_qual = 3;
  }
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.output_bps = 8;
  if (raw->open_file(file.c_str()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS ||
      raw->dcraw_process() != LIBRAW_SUCCESS)
    std::abort();
  int error = 0;
  libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
  if (!image) std::abort();
  LibRaw::dcraw_clear_mem(image);
}

ShootingRawRenderRequest rawRequest(bool native) {
  return *ShootingRawRenderRequest::make("bench.dng", ShootingWhiteBalance::asShot(), 3200, false, native,
                                         std::nullopt);
}

// One in-process `vips linear` pass over the float base into memory.
void vipsLinear(const FloatImage& base) {
  VipsImage* in = vips_image_new_from_memory(base.samples().data(), base.byteCount(), base.width(),
                                             base.height(), 3, VIPS_FORMAT_FLOAT);
  VipsImage* out = nullptr;
  if (vips_linear1(in, &out, 1.5, 0.01, nullptr) != 0) std::abort();
  void* bytes = vips_image_write_to_memory(out, nullptr);
  g_free(bytes);
  g_object_unref(out);
  g_object_unref(in);
}

// One in-process `vips_resize` (Lanczos3) of the bitmap's pixels to the proxy's size, into memory.
void vipsResize(const ImageBitmap& bitmap) {
  const auto pixels = bitmap.pixels();
  VipsImage* in = vips_image_new_from_memory(pixels.data(), pixels.size(), bitmap.width(), bitmap.height(), 4,
                                             VIPS_FORMAT_UCHAR);
  const double scale = 3200.0 / std::max(bitmap.width(), bitmap.height());
  VipsImage* out = nullptr;
  if (vips_resize(in, &out, scale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) std::abort();
  void* bytes = vips_image_write_to_memory(out, nullptr);
  g_free(bytes);
  g_object_unref(out);
  g_object_unref(in);
}

int chartRegion(const testing::RawChart& chart, int x, int y) {
  if (const auto patch = testing::RawChart::patchAt(x, y, chart.width, chart.height)) return *patch;
  return y >= chart.height * 4 / 5 ? -2 : -1;
}

// CIEDE2000 of two bitmaps of one size showing `chart` (its crop from `origin` over `span`), pixel by
// pixel where every chart pixel within `margin` lies in one region; mean and max.
std::pair<double, double> agreement(const ImageBitmap& a, const ImageBitmap& b,
                                    const testing::RawChart& chart, std::array<int, 2> origin,
                                    std::array<int, 2> span, int margin) {
  double sum = 0, max = 0;
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const int cx = origin[0] + int((x + 0.5) * span[0] / a.width());
      const int cy = origin[1] + int((y + 0.5) * span[1] / a.height());
      if (cx < margin || cy < margin || cx >= chart.width - margin || cy >= chart.height - margin) continue;
      const int region = chartRegion(chart, cx, cy);
      bool inside = true;
      for (int d = -margin; d <= margin && inside; d += margin)
        for (int e = -margin; e <= margin && inside; e += margin)
          inside = chartRegion(chart, cx + d, cy + e) == region;
      if (!inside) continue;
      const auto lab = [&](const ImageBitmap& image) {
        const std::uint8_t* p = image.pixels().data() + std::size_t(y) * image.stride() + std::size_t(x) * 4;
        return testing::labOfEncoded8({double(p[2]), double(p[1]), double(p[0])});
      };
      const double e = testing::deltaE2000(lab(a), lab(b));
      sum += e;
      max = std::max(max, e);
      ++n;
    }
  }
  return {sum / std::max(n, 1), max};
}

void printAgreement(const fs::path& dir) {
  struct File {
    const char* name;
    std::function<void(testing::RawChart&)> change;
    bool darker = false;
  };
  const auto window = [](testing::RawChart& c) { c.patchOverrides[18] = {8, 8, 8}; };
  const File files[] = {
      {"plain", [](testing::RawChart&) {}},
      {"black2x2",
       [](testing::RawChart& c) {
         c.blackRepeatRows = c.blackRepeatCols = 2;
         c.blackPattern = {480, 560, 620, 700};
       }},
      {"black4x4",
       [](testing::RawChart& c) {
         c.blackRepeatRows = c.blackRepeatCols = 4;
         for (int i = 0; i < 16; ++i) c.blackPattern.push_back(std::uint16_t(400 + 37 * i));
       }},
      {"windowDaylight", window},
      {"windowTungsten",
       [&](testing::RawChart& c) {
         window(c);
         c.kelvin = 3200;
       }},
      {"windowMinus1.5EV", window, true},
      {"brightOrange",
       [](testing::RawChart& c) {
         c.patchOverrides[6] = {2.2, 0.75, 0.05};
       }},
      {"defaultCrop",
       [&](testing::RawChart& c) {
         window(c);
         c.activeMargin = 8;
         c.defaultCrop = std::array<int, 4>{121, 71, 2000, 1360};
       }},
  };
  for (const File& f : files) {
    testing::RawChart chart;
    chart.width = 2400;
    chart.height = 1600;
    f.change(chart);
    const fs::path path = dir / (std::string(f.name) + ".dng");
    if (!testing::writeRawChart(path, chart)) std::abort();
    std::optional<ShootingDevelopSettings> develop;
    if (f.darker) {
      develop = ShootingDevelopSettings{};
      develop->exposure = -1.5;
    }
    ShootingRawDevelopment::removeAll();
    const auto request =
        *ShootingRawRenderRequest::make("a.dng", ShootingWhiteBalance::asShot(), 1280, false, false, develop);
    const auto fit =
        ShootingRawDevelopment::image(path, request, "fit|" + path.string(),
                                      ShootingRawDevelopPriority::interactiveFit, "fit", 0, 0, false);
    const auto exported =
        ShootingRawDevelopment::renderForExport(path, ShootingWhiteBalance::asShot(), develop, "e");
    if (!fit || !exported) std::abort();
    const auto reduced = ImageTransform::resize(*exported, fit->width(), fit->height());
    if (!reduced) std::abort();
    const std::array<int, 2> origin =
        chart.defaultCrop ? std::array<int, 2>{(*chart.defaultCrop)[0], (*chart.defaultCrop)[1]}
                          : std::array<int, 2>{0, 0};
    const std::array<int, 2> span = chart.defaultCrop
                                        ? std::array<int, 2>{(*chart.defaultCrop)[2], (*chart.defaultCrop)[3]}
                                        : std::array<int, 2>{chart.width, chart.height};
    const auto [mean, max] = agreement(*fit, **reduced, chart, origin, span, 24);
    std::printf(
        "case=agreement file=%s fit=%dx%d export=%dx%d deltaE2000_mean=%.2f deltaE2000_max=%.2f "
        "target_mean=1 target_max=2\n",
        f.name, fit->width(), fit->height(), exported->width(), exported->height(), mean, max);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A process of its own for one native develop, so that its peak memory is the develop's.
  if (argc == 3 && std::string(argv[1]) == "--native-once") {
    imageio::ensureStarted();
    const fs::path file = argv[2];
    if (!ShootingRawDevelopment::image(file, rawRequest(true), "once|" + file.string(),
                                       ShootingRawDevelopPriority::interactiveNative, "once", 0, 0, false))
      return 1;
    return 0;
  }
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // The in-process reference runs LibRaw's OpenMP loops with as many threads as our pool has.
  omp_set_num_threads(ComputePool::shared().threadCount());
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
    const auto [fit, libRawHalf] = alternatingMedians(
        repetitions,
        [&] {
          ShootingRawDevelopment::removeAll();
          if (!ShootingRawDevelopment::image(file, rawRequest(false), identity,
                                             ShootingRawDevelopPriority::interactiveFit, "bench", 0, 0,
                                             false))
            std::abort();
        },
        [&] { libRawDevelop(file, true); }, false);
    std::printf(
        "case=fit ours_ms=%.0f libraw_inprocess_half_size_ms=%.0f ratio=%.3f target=0.6 processors=%u "
        "anchor=in-process-libraw-half-size,camera-white-balance,8-bit-in-memory\n",
        fit * 1e3, libRawHalf * 1e3, fit / libRawHalf, ProcessInfo::activeProcessorCount());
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
    const auto [ours, libRaw] = alternatingMedians(
        repetitions, developNative, [&] { libRawDevelop(file, false); }, false);
    std::printf(
        "case=native ours_ms=%.0f libraw_inprocess_ahd_ms=%.0f ratio=%.3f target=1.0 threads=%d "
        "reference=in-process,same-processors,same-threads\n",
        ours * 1e3, libRaw * 1e3, ours / libRaw, ComputePool::shared().threadCount());
  } else if (runs("proxy")) {
    developNative();
  }

  if (runs("native_memory")) {
    double ours = 0, dcraw = 0;
    if (!runChild("/proc/self/exe", {"--native-once", file.string()}, &ours)) std::abort();
    if (!dcrawEmu({"-w", file.string()}, &dcraw)) std::abort();
    std::printf(
        "case=native_memory ours_peak_mb=%.0f dcraw_emu_w_peak_mb=%.0f ratio=%.3f target=1.5 "
        "measure=VmHWM-of-each-process\n",
        ours, dcraw, ours / dcraw);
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
    const auto [record, linearPass] = alternatingMedians(
        repetitions * 3,
        [&] {
          if (!ShootingDevelopRender::apply(*base, settings, ShootingDevelopRender::Quality::interactive))
            std::abort();
        },
        [&] { vipsLinear(*base); });
    std::printf(
        "case=record ours_ms=%.1f vips_linear_ms=%.1f ratio=%.3f target=0.5 target_ms=33 processors=%u "
        "anchor=in-process-vips_linear-one-pass-over-the-same-float-base\n",
        record * 1e3, linearPass * 1e3, record / linearPass, ProcessInfo::activeProcessorCount());
  }

  if (runs("proxy")) {
    const auto [proxy, resized] = alternatingMedians(
        repetitions * 3,
        [&] {
          if (!ShootingRawDevelopment::makeScreenProxyCGImageUninstrumented(native, 3200)) std::abort();
        },
        [&] { vipsResize(*native); });
    std::printf(
        "case=proxy ours_ms=%.0f vips_resize_ms=%.0f ratio=%.3f target=1.0 processors=%u "
        "anchor=in-process-vips_resize-lanczos3-of-the-same-bitmap-into-memory\n",
        proxy * 1e3, resized * 1e3, proxy / resized, ProcessInfo::activeProcessorCount());
  }

  if (runs("agreement")) printAgreement(dir);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("case=memory peak_rss_mb=%.0f\n", double(usage.ru_maxrss) / 1024.0);
  ShootingRawDevelopment::removeAll();
  std::error_code error;
  fs::remove_all(dir, error);
  return 0;
}
