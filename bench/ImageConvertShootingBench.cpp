// Converting photos handed over from a shooting, as the user edited them, beside the same files
// converted plainly and beside the same work written directly against the libraries in this process
// (bench/ImageConvertAnchor.hpp), all in one run and on the same processors:
// - jpeg: N (default 50) 24-megapixel JPEGs with a shooting-wide white-balance shift, develop settings
//   and a crop, handed over and converted to 2048 px JPEG, beside the same N converted as plain files
//   (no target against the handed-over run: that is not the same work, the files carry no edits, so it
//   only shows what the edits cost; the plain files have their own anchor, libvips' shrink-on-load,
//   resize and jpegsave with a durable write, target: ratio <= 1.0), beside the same colour chain written as
//   streamed libvips operations, the anchor: jpegload (sequential) shrunk on load to cover the crop, the
//   crop, one resize to 2048 px, the white balance's matrix, the 8-bit round trip, the exposure, the
//   contrast's table, the saturation, each a libvips operation of the one pipeline, and jpegsave q85
//   optimize_coding with a durable write, one photo at a time in-process as our batch converts (target: ratio
//   <= 1.0), and beside a lighter reference that makes one linear pass in place of the colour chain (target:
//   ratio <= 1.2). Each prints the processors busy during its run (processor time over wall time) beside
//   ours;
// - dng: M (default 10) 24-megapixel DNGs (the tests' chart writer) developed at the sensor's size and
//   converted to 2048 px JPEG, beside LibRaw's own develop (AHD, camera white balance, 8 bits) + libvips'
//   resize + jpegsave q85 optimize_coding with a durable write per file, one at a time in-process
//   (target: ratio <= 1.0).
// Ours runs libvips at the thread counts the application takes for these processors (its colour chains
// at one, its plain fitted files at another: "ourVipsThreads", "ourPlainFitThreads"); each libvips anchor
// at the count it runs fastest at here, found first on up to 8 of the files at every count from 1 to the
// processors' number ("anchorVipsThreads", with each count's time). The DNG anchor keeps our count.
// First one handed-over photo's steps one after another ("step=<name> ms=<median of 3>"), then the runs.
// Prints "case=<name> seconds=<wall> anchorSeconds=<wall> ratio=<ours/anchor> target=<bound>", and each
// run's processor time, its peak memory and its most threads, all over the part its wall time covers (ours
// from the start of the run, after its files are listed with their thumbnails).
//
//   bench_ImageConvertShootingBench [photos] [dngs] [turns (default 3)]

#include <malloc.h>

#include <glib.h>
#include <libraw/libraw.h>
#include <vips/vips.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Mac/Conversion/ImageConvertBatchController.hpp"
#include "Mac/Conversion/ImageConvertEngine.hpp"
#include "Mac/Conversion/ImageConvertJobSource.hpp"
#include "Mac/Conversion/ImageConvertSessionStore.hpp"
#include "Mac/Conversion/ShootingConvertExportRender.hpp"
#include "Mac/Crop/ShootingCropRasterCore.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageIORuntime.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "bench/BenchPhotoSource.hpp"
#include "bench/ImageConvertAnchor.hpp"
#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"
#include "tests/Support/Process/PeakMemory.hpp"

namespace {

using namespace kelmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// libvips' plainest calls for one edited photo: jpegload at the shrink-on-load that still covers the
// crop at 2048 px, autorot, the middle 80 % of each side cut out, one resize to 2048 px, one linear pass
// (standing in for our white balance and develop, which do more per pixel).
bool anchorEditedJpeg(const fs::path& input, const fs::path& output) {
  VipsImage* resized = bench::plainFittedJpeg(input, 2048, 0.1, 0.1, 0.9, 0.9);
  if (resized == nullptr) return false;
  VipsImage* graded = nullptr;
  const int failedLinear = vips_linear1(resized, &graded, 1.1, -6.0, "uchar", TRUE, nullptr);
  g_object_unref(resized);
  if (failedLinear != 0) return false;
  return bench::saveJpegDurably(graded, output);
}

// The develop settings and white-balance shift of the edited photos, and what the colour chain makes
// of them: the shift's matrix in linear light, the exposure's gain, the contrast's table of Y'/Y over
// the luminance in 65,536 steps, the saturation's factor.
struct EditedLook {
  ShootingRenderedWhiteBalance shift{40, 10};
  ShootingDevelopSettings develop;
  std::array<double, 9> matrix{};
  double gain = 1;
  std::vector<float> exposed;  // the linear value of each 8-bit code, times the exposure's gain
  std::vector<float> contrastRatio;
  double saturation = 1;

  EditedLook() {
    develop.exposure = 0.3;
    develop.contrast = 12;
    develop.saturation = 10;
    if (auto m = ShootingRawDevelopment::renderedAdaptation(shift.temperatureShift, shift.tintShift))
      for (std::size_t i = 0; i < 9; ++i) matrix[i] = m->m[i];
    gain = std::exp2(develop.exposure);
    const double c = 1 + develop.contrast / 200;
    saturation = 1 + develop.saturation / 100;
    auto enc = [](double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; };
    auto dec = [](double v) {
      return std::fabs(v) <= 0.04045 ? v / 12.92
                                     : std::copysign(std::pow((std::fabs(v) + 0.055) / 1.055, 2.4), v);
    };
    for (int code = 0; code < 256; ++code) exposed.push_back(static_cast<float>(dec(code / 255.0) * gain));
    contrastRatio.resize(65536);
    for (std::size_t k = 0; k < contrastRatio.size(); ++k) {
      const double y = static_cast<double>(k) / 65535;
      contrastRatio[k] =
          static_cast<float>(y <= 1e-7 ? 1.0 : std::max(0.0, dec(0.5 + (enc(y) - 0.5) * c)) / y);
    }
  }
};

// Takes `step`'s result in place of `image` (unreffed); false, with `image` unreffed, when it failed.
template <typename Step>
bool then(VipsImage*& image, Step&& step) {
  VipsImage* next = nullptr;
  const int failed = step(image, &next);
  g_object_unref(image);
  image = failed == 0 ? next : nullptr;
  return image != nullptr;
}

// The same colour chain as ours for one edited photo, in libvips' own operations streamed between the
// decode and the encoder on its pool's threads: the fitted, cropped decode of anchorEditedJpeg, then
// sRGB to linear light, the white balance's matrix (recomb), the 8-bit round trip the look takes
// between the balance and the develop settings (back to sRGB, then a table of each code's linear value
// with the exposure's gain in it), the luminance (recomb), the contrast's table read at it (maplut), the
// saturation about the new luminance with the contrast applied to each channel (linear, add, multiply),
// back to 8-bit sRGB, and the durable JPEG save.
bool anchorStreamedChain(const fs::path& input, const fs::path& output, const EditedLook& look,
                         VipsImage* exposedTable, VipsImage* contrastTable) {
  VipsImage* rgb = bench::plainFittedJpeg(input, 2048, 0.1, 0.1, 0.9, 0.9);
  if (rgb == nullptr) return false;
  const auto& m = look.matrix;
  VipsImage* balance = vips_image_new_matrixv(3, 3, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
  VipsImage* luminance = vips_image_new_matrixv(3, 1, 0.2126, 0.7152, 0.0722);
  auto lookUp = [](VipsImage* table) {
    return [table](VipsImage* in, VipsImage** out) { return vips_maplut(in, out, table, nullptr); };
  };
  // sRGB to linear light, the balance, and the 8-bit round trip whose codes the exposure's table reads.
  bool ok =
      then(rgb,
           [](VipsImage* in, VipsImage** out) {
             return vips_colourspace(in, out, VIPS_INTERPRETATION_scRGB, "source_space",
                                     VIPS_INTERPRETATION_sRGB, nullptr);
           }) &&
      then(rgb, [&](VipsImage* in, VipsImage** out) { return vips_recomb(in, out, balance, nullptr); }) &&
      then(rgb,
           [](VipsImage* in, VipsImage** out) {
             return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, "source_space",
                                     VIPS_INTERPRETATION_scRGB, nullptr);
           }) &&
      then(rgb, lookUp(exposedTable));
  // The contrast's ratio Y'/Y from the table at the luminance, then v' = Y' + (v Y'/Y - Y') s, which is
  // (v s + Y (1 - s)) · Y'/Y.
  VipsImage* y = nullptr;
  VipsImage* ratio = nullptr;
  if (ok) {
    ok = vips_recomb(rgb, &y, luminance, nullptr) == 0;
    if (ok) {
      g_object_ref(y);
      ratio = y;
      ok = then(ratio, [](VipsImage* in,
                          VipsImage** out) { return vips_linear1(in, out, 65535.0, 0.5, nullptr); }) &&
           then(ratio, [](VipsImage* in, VipsImage** out) { return vips_cast_ushort(in, out, nullptr); }) &&
           then(ratio, lookUp(contrastTable));
    }
  }
  ok = ok &&
       then(y, [&](VipsImage* in,
                   VipsImage** out) { return vips_linear1(in, out, 1 - look.saturation, 0.0, nullptr); }) &&
       then(rgb, [&](VipsImage* in,
                     VipsImage** out) { return vips_linear1(in, out, look.saturation, 0.0, nullptr); }) &&
       then(rgb, [&](VipsImage* in, VipsImage** out) { return vips_add(in, y, out, nullptr); }) &&
       then(rgb, [&](VipsImage* in, VipsImage** out) { return vips_multiply(in, ratio, out, nullptr); }) &&
       then(rgb, [](VipsImage* in, VipsImage** out) {
         return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, "source_space", VIPS_INTERPRETATION_scRGB,
                                 nullptr);
       });
  for (VipsImage* held : {balance, luminance, y, ratio})
    if (held != nullptr) g_object_unref(held);
  if (!ok) {
    if (rgb != nullptr) g_object_unref(rgb);
    vips_error_clear();
    return false;
  }
  return bench::saveJpegDurably(rgb, output);
}

// LibRaw's develop of one DNG (AHD, the camera's white balance, its sRGB conversion, 8 bits), then
// libvips' resize to 2048 px and the JPEG save.
bool anchorDng(const fs::path& input, const fs::path& output) {
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  raw->imgdata.params.user_qual = 3;
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.output_bps = 8;
  if (raw->open_file(input.c_str()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS ||
      raw->dcraw_process() != LIBRAW_SUCCESS)
    return false;
  int error = 0;
  libraw_processed_image_t* developed = raw->dcraw_make_mem_image(&error);
  if (developed == nullptr) return false;
  raw->recycle();
  VipsImage* wrapped = vips_image_new_from_memory(developed->data, developed->data_size, developed->width,
                                                  developed->height, developed->colors, VIPS_FORMAT_UCHAR);
  bool ok = false;
  if (wrapped != nullptr) {
    VipsImage* resized = nullptr;
    const double factor = 2048.0 / std::max(developed->width, developed->height);
    if (vips_resize(wrapped, &resized, factor, nullptr) == 0) ok = bench::saveJpegDurably(resized, output);
    g_object_unref(wrapped);
  }
  LibRaw::dcraw_clear_mem(developed);
  return ok;
}

// One side of a comparison: its wall time, its processor time, its most threads and how far the
// process's peak rose above what it held before (the peak starts again from there).
struct Measured {
  double seconds = 0;
  double cpuSeconds = 0;
  int threads = 0;
  double addedMiB = 0;
};

// `run` gives its wall time. One that takes a callback calls it where its timed part starts (our runs,
// once their files are listed with their thumbnails), so its processor time, peak and threads are also
// the timed part's alone, as its wall time is.
template <typename Run>
Measured measured(Run&& run) {
  malloc_trim(0);
  double before = 0, cpu = 0;
  std::optional<bench::ThreadCountSampler> threads;
  const std::function<void()> started = [&] {
    testing::resetPeakResidentSize();
    before = static_cast<double>(testing::processStatusKiB("VmRSS:")) / 1024.0;
    cpu = bench::processCpuSeconds();
    threads.emplace();
  };
  started();
  Measured m;
  if constexpr (std::is_invocable_v<Run, const std::function<void()>&>) {
    m.seconds = run(started);
  } else {
    m.seconds = run();
  }
  m.cpuSeconds = bench::processCpuSeconds() - cpu;
  m.threads = threads->peak();
  m.addedMiB = static_cast<double>(testing::processStatusKiB("VmHWM:")) / 1024.0 - before;
  return m;
}

// The anchor's files, one at a time as our batch converts its jobs.
double anchorRun(const std::vector<fs::path>& files, const fs::path& out,
                 const std::function<bool(const fs::path&, const fs::path&)>& one) {
  fs::create_directories(out);
  return bench::runOneAtATime(
      files.size(), [&](std::size_t i) { return one(files[i], out / (files[i].stem().string() + ".jpg")); });
}

ImageConvertSettings jpeg2048() {
  return bench::settings2048(ImageConvertOutputFormat::jpeg, 0.85);
}

// Reads every file once, so no road pays for the disk.
void warm(const std::vector<fs::path>& files) {
  std::vector<char> buffer(1 << 20);
  for (const auto& file : files) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) continue;
    while (std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size()) {
    }
    std::fclose(f);
  }
}

struct Bench {
  LiveShootingSession placed = test::makeShooting("Wedding", 1'000);
  test::WorkspaceHarness h{{placed}};

  std::string commit(const std::string& identity, const std::string& name, const fs::path& file) {
    const fs::path staged = h.sandbox.tmpDir() / ("staged-" + UUID::random().string());
    fs::copy_file(file, staged);
    ShootingIntake::CommitRequest r;
    r.sessionID = placed.sessionID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = name;
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    auto outcome = h.store->intake().commitOriginal(r);
    return outcome ? outcome->photoID : std::string{};
  }

  bool open() {
    const auto shooting = h.store->session(placed.sessionID);
    if (!shooting) return false;
    return h.topics.history()->presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
      return h.store->places().originalURL(placed.sessionID, photo.committedName);
    });
  }

  // The photos handed over to conversion and converted into `out`, as the shooting's convert command and
  // the conversion section's Convert button do; the run's wall time, negative when a photo failed.
  double convertHandedOver(const std::vector<std::string>& ids, const fs::path& out,
                           const std::function<void()>& started = {}) {
    NotificationCenter center;
    ImageConvertSessionStore store(center);
    store.handoffFromShooting(ids, std::make_shared<ShootingConvertExportRender>(h.model), "Wedding",
                              placed.sessionID);
    auto batch = store.batch();
    MainQueue::runUntil([&] { return batch->listThumbnails().count() >= ids.size(); },
                        std::chrono::seconds(60));
    fs::create_directories(out);
    if (started) started();
    const auto start = Clock::now();
    store.startConvert(jpeg2048(), out);
    if (!*batch->isRunning) return -1;
    MainQueue::runUntil([&] { return !*batch->isRunning; }, std::chrono::minutes(30));
    const double seconds = since(start);
    return batch->progress->succeeded == static_cast<std::int64_t>(ids.size()) ? seconds : -seconds;
  }
};

// The same files as one run of the conversion batch, without edits.
double convertFiles(const std::vector<fs::path>& files, const fs::path& out,
                    const std::function<void()>& started) {
  const auto run = bench::convertFilesAsBatch(files, out, jpeg2048(), started);
  return run.succeeded == static_cast<std::int64_t>(files.size()) ? run.seconds : -std::fabs(run.seconds);
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median of each side's figures, and the least, median and most of the turns' own time ratios. A
// `target` of 0: the anchor is not the same work, and the ratio is printed only to show the difference.
void report(const char* name, const std::vector<Measured>& oursTurns,
            const std::vector<Measured>& anchorTurns, double target, const char* anchorName) {
  auto pick = [](const std::vector<Measured>& turns, double Measured::*field) {
    std::vector<double> v;
    for (const auto& m : turns) v.push_back(m.*field);
    return medianOf(v);
  };
  Measured ours{pick(oursTurns, &Measured::seconds), pick(oursTurns, &Measured::cpuSeconds), 0,
                pick(oursTurns, &Measured::addedMiB)};
  Measured anchor{pick(anchorTurns, &Measured::seconds), pick(anchorTurns, &Measured::cpuSeconds), 0,
                  pick(anchorTurns, &Measured::addedMiB)};
  bool failed = false;
  std::vector<double> ratios;
  for (std::size_t i = 0; i < oursTurns.size() && i < anchorTurns.size(); ++i) {
    failed = failed || oursTurns[i].seconds < 0 || anchorTurns[i].seconds < 0;
    ratios.push_back(oursTurns[i].seconds / anchorTurns[i].seconds);
    ours.threads = std::max(ours.threads, oursTurns[i].threads);
    anchor.threads = std::max(anchor.threads, anchorTurns[i].threads);
  }
  std::sort(ratios.begin(), ratios.end());
  const std::string bound = target > 0 ? fmt::format("{:.2f}", target) : "none";
  const bool missed = target > 0 && ours.seconds / anchor.seconds > target;
  fmt::print(
      "case={} seconds={:.3f} anchor=\"{}\" anchorSeconds={:.3f} ratio={:.2f} target={}{} "
      "turnRatios={:.2f}/{:.2f}/{:.2f} turns={} cpuSeconds={:.2f} "
      "anchorCpuSeconds={:.2f} busyProcessors={:.2f} anchorBusyProcessors={:.2f} threads={} anchorThreads={} "
      "addedMiB={:.0f} anchorAddedMiB={:.0f} peakRatio={:.2f} processors={}\n",
      name, ours.seconds, anchorName, anchor.seconds, ours.seconds / anchor.seconds, bound,
      failed ? " FAILED" : (missed ? " MISSED" : ""), ratios.front(), medianOf(ratios), ratios.back(),
      ratios.size(), ours.cpuSeconds, anchor.cpuSeconds, ours.cpuSeconds / std::fabs(ours.seconds),
      anchor.cpuSeconds / std::fabs(anchor.seconds), ours.threads, anchor.threads, ours.addedMiB,
      anchor.addedMiB, ours.addedMiB / std::max(anchor.addedMiB, 1.0), ProcessInfo::activeProcessorCount());
  std::fflush(stdout);
}

// The libvips thread count at which `one` converts `files` fastest on the processors this process may
// use: each count from 1 to their number, in turns (each turn's counts in the order of the one before
// reversed, so a drift of the machine's load falls on all), the median of each count's turns. An
// anchor then runs at its own best count, whatever ours takes, and prints it with every count's time.
int fastestVipsThreads(const std::vector<fs::path>& files, const fs::path& out,
                       const std::function<bool(const fs::path&, const fs::path&)>& one,
                       std::string& timings) {
  const int given = vips_concurrency_get();
  const int processors = static_cast<int>(ProcessInfo::activeProcessorCount());
  std::vector<std::vector<double>> seconds(static_cast<std::size_t>(processors) + 1);
  for (int turn = 0; turn < 3; ++turn) {
    for (int i = 1; i <= processors; ++i) {
      const int threads = turn % 2 == 0 ? i : processors + 1 - i;
      vips_concurrency_set(threads);
      seconds[static_cast<std::size_t>(threads)].push_back(std::fabs(anchorRun(files, out, one)));
    }
  }
  vips_concurrency_set(given);
  int best = 1;
  timings.clear();
  for (int threads = 1; threads <= processors; ++threads) {
    const double median = medianOf(seconds[static_cast<std::size_t>(threads)]);
    if (median < medianOf(seconds[static_cast<std::size_t>(best)])) best = threads;
    timings += fmt::format("{}{}:{:.3f}", threads > 1 ? "," : "", threads, median);
  }
  return best;
}

// Runs `run` with libvips at `threads` threads, then gives libvips back the count it had.
template <typename Run>
auto atVipsThreads(int threads, Run&& run) {
  const int given = vips_concurrency_get();
  vips_concurrency_set(threads);
  auto result = run();
  vips_concurrency_set(given);
  return result;
}

// Where one edited photo's time goes, step by step: the decode shrunk to cover the crop at the bounds,
// the viewer's correction and develop at that size, the crop, the scale, and the correction and
// develop at the output size (what the render does when every edit is per pixel; an unturned crop it
// cuts straight out of the decode, without the crop and scale steps).
void printSteps(const fs::path& file, const ShootingDevelopSettings& develop, const PhotoCropGeometry& crop) {
  auto median3 = [](auto&& step) {
    std::vector<double> ms;
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      step();
      ms.push_back(since(start) * 1000);
    }
    std::sort(ms.begin(), ms.end());
    return ms[1];
  };
  const auto shift = ShootingRenderedWhiteBalance{40, 10};
  // The decode size the render takes: the crop's 80 % must still cover 2048 px.
  const std::int64_t edge = 2048 * 6000 / 4800 + 2;
  ImageBitmapRef decoded, edited, cropped;
  const double decode =
      median3([&] { decoded = ImageConvertEngine::loadRasterImage(file, edge, edge)->first; });
  const double plainDecode = median3([&] { (void)ImageConvertEngine::loadRasterImage(file, 2048, 2048); });
  const double balance = median3([&] {
    edited = ShootingWorkspaceViewerCorrection::corrected(decoded, shift, std::nullopt,
                                                          ShootingDevelopRender::Quality::exportQuality);
  });
  const double both = median3([&] {
    edited = ShootingWorkspaceViewerCorrection::corrected(decoded, shift, develop,
                                                          ShootingDevelopRender::Quality::exportQuality);
  });
  const PhotoCropPixelSize size{static_cast<double>(edited->width()), static_cast<double>(edited->height())};
  const double cut = median3([&] {
    cropped = ShootingCropRasterCore::cgImage(edited, size, crop,
                                              PhotoCropDisplaySize::displayPixelSize(size, crop));
  });
  ImageBitmapRef output;
  const double scale = median3([&] { output = ImageConvertEngine::scale(cropped, 2048, 2048); });
  const double atOutput = median3([&] {
    (void)ShootingWorkspaceViewerCorrection::corrected(output, shift, develop,
                                                       ShootingDevelopRender::Quality::exportQuality);
  });
  fmt::print("step=decodeShrunkToCoverTheCrop ms={:.1f} size={}x{}\n", decode, decoded->width(),
             decoded->height());
  fmt::print("step=decodeAsAFile ms={:.1f}\n", plainDecode);
  fmt::print("step=whiteBalance ms={:.1f}\n", balance);
  fmt::print("step=whiteBalanceAndDevelop ms={:.1f}\n", both);
  fmt::print("step=crop ms={:.1f} size={}x{}\n", cut, cropped->width(), cropped->height());
  fmt::print("step=scale ms={:.1f}\n", scale);
  fmt::print("step=whiteBalanceAndDevelopAtTheOutputSize ms={:.1f} size={}x{}\n", atOutput, output->width(),
             output->height());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // First, as the application does: the allocator's arena limit is read when a second thread appears.
  ImageReader::startLibraries();
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u vipsThreads=%d\n", ProcessInfo::activeProcessorCount(), vips_concurrency_get());
  const int photos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const int dngs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 10;
  const int turns = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  Bench bench;
  const fs::path scratch = bench.h.sandbox.tmpDir() / "convert-bench";
  fs::create_directories(scratch / "files");
  const fs::path source = scratch / "source.jpg";
  if (!bench::writeBenchPhotoJpeg(source)) return 1;

  // The JPEG road. The crop keeps the middle 80 % of each side, so the photo still decodes shrunk.
  std::vector<fs::path> files;
  std::vector<std::string> ids;
  const EditedLook look;
  const ShootingDevelopSettings& develop = look.develop;
  VipsImage* exposedTable =
      vips_image_new_from_memory_copy(look.exposed.data(), look.exposed.size() * sizeof(float),
                                      static_cast<int>(look.exposed.size()), 1, 1, VIPS_FORMAT_FLOAT);
  VipsImage* contrastTable =
      vips_image_new_from_memory_copy(look.contrastRatio.data(), look.contrastRatio.size() * sizeof(float),
                                      static_cast<int>(look.contrastRatio.size()), 1, 1, VIPS_FORMAT_FLOAT);
  if (exposedTable == nullptr || contrastTable == nullptr) return 1;
  for (int i = 0; i < photos; ++i) {
    const std::string name = fmt::format("IMG_{:04}.jpg", i);
    files.push_back(scratch / "files" / name);
    fs::copy_file(source, files.back());
    ids.push_back(bench.commit(fmt::format("id-{}", i), name, files.back()));
    if (ids.back().empty()) return 1;
    bench.h.store->edits().setCrop(bench.placed.sessionID, ids.back(),
                                   PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 0, 0));
    bench.h.store->edits().setDevelopSettings(bench.placed.sessionID, ids.back(), develop);
  }
  bench.h.store->edits().setShootingRenderedWhiteBalance(bench.placed.sessionID, look.shift);

  // The DNG road's files, committed before the shooting opens.
  std::vector<fs::path> rawFiles;
  std::vector<std::string> rawIDs;
  fs::create_directories(scratch / "raw");
  for (int i = 0; i < dngs; ++i) {
    testing::RawChart chart;
    chart.width = 6000;
    chart.height = 4000;
    chart.kelvin = 4500 + 100 * i;
    const std::string name = fmt::format("RAW_{:04}.dng", i);
    rawFiles.push_back(scratch / "raw" / name);
    if (!testing::writeRawChart(rawFiles.back(), chart)) return 1;
    rawIDs.push_back(bench.commit(fmt::format("raw-{}", i), name, rawFiles.back()));
    if (rawIDs.back().empty()) return 1;
  }
  if (!bench.open()) return 1;
  std::vector<fs::path> committed;
  for (const auto& id : ids) committed.push_back(bench.h.item(id).path);
  warm(files);
  warm(committed);

  printSteps(files.front(), develop, PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 0, 0));
  // Ours and the reference take turns, who goes first alternating, so a change of the machine's load
  // falls on both; each case prints its medians and the least, median and most of the turns' ratios.
  const auto chainOne = [&](const fs::path& in, const fs::path& out) {
    return anchorStreamedChain(in, out, look, exposedTable, contrastTable);
  };
  const auto plainOne = [](const fs::path& in, const fs::path& out) {
    return bench::saveJpegDurably(bench::plainFittedJpeg(in, 2048), out);
  };
  // Each anchor at the libvips thread count it runs fastest at here, found on a few of the files first;
  // ours at the counts the application takes (VipsConcurrency::threadsFor and plainFitThreadsFor, or
  // VIPS_CONCURRENCY).
  const std::vector<fs::path> calibration(files.begin(),
                                          files.begin() + std::min<std::size_t>(files.size(), 8));
  std::string chainTimings, plainTimings, vipsTimings;
  const int chainThreads =
      fastestVipsThreads(calibration, scratch / "out-calibration", chainOne, chainTimings);
  const int plainThreads =
      fastestVipsThreads(calibration, scratch / "out-calibration", plainOne, plainTimings);
  const int vipsThreads =
      fastestVipsThreads(calibration, scratch / "out-calibration", anchorEditedJpeg, vipsTimings);
  fmt::print(
      "ourVipsThreads={} ourPlainFitThreads={} anchorVipsThreads chain={} plain={} onePass={} (seconds for "
      "{} "
      "files by count: "
      "chain {} | plain {} | onePass {})\n",
      vips_concurrency_get(), imageio::plainFitConcurrency(), chainThreads, plainThreads, vipsThreads,
      calibration.size(), chainTimings, plainTimings, vipsTimings);
  std::fflush(stdout);
  std::vector<Measured> asFiles, plain, vips, chain, handedOver;
  for (int turn = 0; turn < turns; ++turn) {
    const std::string t = std::to_string(turn);
    auto runAnchors = [&] {
      chain.push_back(measured([&] {
        return atVipsThreads(chainThreads,
                             [&] { return anchorRun(files, scratch / ("out-chain" + t), chainOne); });
      }));
      vips.push_back(measured([&] {
        return atVipsThreads(vipsThreads,
                             [&] { return anchorRun(files, scratch / ("out-vips" + t), anchorEditedJpeg); });
      }));
      plain.push_back(measured([&] {
        return atVipsThreads(plainThreads,
                             [&] { return anchorRun(files, scratch / ("out-plain" + t), plainOne); });
      }));
    };
    if (turn % 2 == 1) runAnchors();
    asFiles.push_back(measured([&](const std::function<void()>& started) {
      return convertFiles(files, scratch / ("out-files" + t), started);
    }));
    handedOver.push_back(measured([&](const std::function<void()>& started) {
      return bench.convertHandedOver(ids, scratch / ("out-shooting" + t), started);
    }));
    if (turn % 2 == 0) runAnchors();
  }
  // The anchor makes the same picture: the mean difference of its first output from ours, per channel
  // in 8-bit steps (the contrast table and sRGB curves of the two differ in their last digits).
  {
    const auto oursFirst = fs::directory_iterator(scratch / "out-shooting0")->path();
    const auto anchorFirst = scratch / "out-chain0" / (files.front().stem().string() + ".jpg");
    const auto a = ImageReader::decode(oursFirst), b = ImageReader::decode(anchorFirst);
    if (a && b && a->bitmap->width() == b->bitmap->width() && a->bitmap->height() == b->bitmap->height()) {
      double sum = 0;
      const auto pa = a->bitmap->pixels(), pb = b->bitmap->pixels();
      for (std::size_t i = 0; i < pa.size(); ++i) {
        if (i % 4 != 3) sum += std::abs(static_cast<int>(pa[i]) - static_cast<int>(pb[i]));
      }
      fmt::print("anchorMeanDifference={:.2f} steps ({}x{})\n", sum / (pa.size() * 3 / 4), a->bitmap->width(),
                 a->bitmap->height());
    }
  }
  report("jpegHandedOverVsFiles", handedOver, asFiles, 0,
         "same files as plain files, not the same work: no white balance, develop or crop");
  report("jpegFilesVsPlainLibvips", asFiles, plain, 1.0,
         "libvips in-process, one at a time, at its fastest thread count here (anchorVipsThreads plain), the "
         "same work: jpegload sequential shrink-on-load+resize lanczos3 to 2048 px+jpegsave q85 "
         "optimize_coding+fsync+folder sync");
  report("jpegHandedOverVsStreamedChain", handedOver, chain, 1.0,
         "libvips in-process, one at a time, at its fastest thread count here (anchorVipsThreads chain), the "
         "same colour chain as streamed libvips operations (the fastest plain form, same processors): "
         "jpegload sequential shrink-on-load+crop+resize lanczos3+"
         "colourspace scRGB+recomb (white balance)+8-bit round trip (colourspace sRGB, maplut with the "
         "exposure)+recomb (luminance)+maplut (contrast table)+linear+add+multiply (saturation, contrast)+"
         "colourspace sRGB+jpegsave q85+fsync+"
         "folder sync");
  report(
      "jpegHandedOverVsOnePassReference", handedOver, vips, 1.2,
      "reference, lighter work: libvips in-process, one at a time: jpegload sequential shrink-on-load+crop+"
      "resize lanczos3+one linear pass+jpegsave q85+fsync+folder sync; not the same colour work: our white "
      "balance and develop against one linear pass");

  if (dngs > 0) {
    std::vector<Measured> libraw, raw;
    for (int turn = 0; turn < turns; ++turn) {
      const std::string t = std::to_string(turn);
      ShootingRawDevelopment::removeAll();
      warm(rawFiles);
      auto runLibRaw = [&] {
        libraw.push_back(
            measured([&] { return anchorRun(rawFiles, scratch / ("out-libraw" + t), anchorDng); }));
      };
      if (turn % 2 == 0) runLibRaw();
      raw.push_back(measured([&](const std::function<void()>& started) {
        return bench.convertHandedOver(rawIDs, scratch / ("out-raw" + t), started);
      }));
      if (turn % 2 == 1) runLibRaw();
    }
    report("dngHandedOverVsLibRaw", raw, libraw, 1.0,
           "LibRaw+libvips in-process, one at a time: AHD 8-bit+resize+jpegsave q85+fsync+folder sync; "
           "not the same develop: our native develop against LibRaw's AHD");
  }
  g_object_unref(exposedTable);
  g_object_unref(contrastTable);
  MainQueue::runUntilIdle();
  return 0;
}
