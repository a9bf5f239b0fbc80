// Times the conversion engine on one photo beside the same work written directly against libvips and
// libheif in this process (bench/ImageConvertAnchor.hpp: same settings, quality and durability). Prints
// one "case=<name> seconds=<median>" line per case (after one untimed run of each side), with the
// process's peak resident memory so far, and for JPEG and HEIC a "compare=" line with the in-process
// reference and the ratio (> 1: ours is slower), of the wall time and of the processor time the process
// spent on each side's runs (median of each), and the least, median and most of the turns' own ratios.
// "jpeg2048full" is the job as it ran before the decoder shrank while loading (full decode, then resize).
//
//   bench_ImageConvertBench <input.jpg> <output folder> [repetitions]
//   bench_ImageConvertBench --batch <jpeg|webp> <output folder> <input>...
//   bench_ImageConvertBench --anchor-batch <output folder> <input>...
// Without arguments (as `make bench` runs it) it makes a 6000x4000 textured JPEG in a temporary folder.
// --batch converts the files as one run of the conversion batch (2048 px, q85 JPEG or q80 WebP) and
// prints "case=batch seconds=<wall> peakMiB=<peak> threads=<most threads at once>"; addedMiB is the peak
// less what the process held before the run. --anchor-batch is its reference, to be run as a process of
// its own so that its peak is its own: libvips' sequential shrink-on-load + resize + jpegsave (q85,
// optimize_coding) + a durable write per file (fsync, rename, folder sync), one file at a time in-process
// as our batch converts and at the libvips thread count our plain fitted JPEGs take, printed as
// "case=anchorBatch seconds=<wall> peakMiB=<peak> threads=<most at once>".

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <libheif/heif.h>
#include <vips/vips.h>

#include "Mac/Conversion/ImageConvertBatchController.hpp"
#include "Mac/Conversion/ImageConvertEngine.hpp"
#include "Mac/Conversion/ImageConvertJobSource.hpp"
#include "Mac/Conversion/ImageConvertWebPEncoder.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ImageIO/HevcEncoderThreads.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageIORuntime.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Conversion/ImageConvertBenchmarkProbe.hpp"
#include "bench/BenchPhotoSource.hpp"
#include "bench/ImageConvertAnchor.hpp"

namespace {

using namespace kelmora;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename F>
double timeIt(int repetitions, F&& run) {
  std::vector<double> seconds;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return -1;
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return median(seconds);
}

double peakMiB() {
  return bench::processPeakMiB();
}

// libvips' plainest calls for a 2048 px photo: shrink-on-load (streamed), upright, one Lanczos resize.
VipsImage* anchorThumbnail(const std::filesystem::path& input) {
  return bench::plainFittedJpeg(input, 2048);
}

// The reference for a JPEG job: shrink-on-load + resize, jpegsave at our quality with optimised Huffman
// tables as our encoder asks, a durable write; libvips at the thread count our plain fitted JPEGs take
// (imageio::plainFitConcurrency), which was also the fastest of libvips' own for this chain when the rule
// was measured.
bool anchorJpeg(const std::filesystem::path& input, const std::filesystem::path& output) {
  const int given = vips_concurrency_get();
  vips_concurrency_set(imageio::plainFitConcurrency());
  const bool ok = bench::saveJpegDurably(anchorThumbnail(input), output);
  vips_concurrency_set(given);
  return ok;
}

heif_error appendHeif(heif_context*, const void* data, size_t size, void* userdata) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
  out->insert(out->end(), static_cast<const std::uint8_t*>(data),
              static_cast<const std::uint8_t*>(data) + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// The reference for a HEIC job: shrink-on-load + resize, libheif's HEVC encoder with our x265 preset, quality
// and pool (a worker for each processor the process may use), a durable write. x265's threads stay on the
// bench's processors on both sides: the placement that holds ours is the process's own.
bool anchorHeic(const std::filesystem::path& input, const std::filesystem::path& output) {
  VipsImage* image = anchorThumbnail(input);
  if (image == nullptr) return false;
  std::size_t size = 0;
  void* rgb = vips_image_write_to_memory(image, &size);
  const int width = image->Xsize, height = image->Ysize, bands = image->Bands;
  g_object_unref(image);
  if (rgb == nullptr || bands != 3) {
    g_free(rgb);
    return false;
  }
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* picture = nullptr;
  heif_image_handle* handle = nullptr;
  std::vector<std::uint8_t> bytes;
  bool ok =
      heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok;
  if (ok) {
    heif_encoder_set_logging_level(encoder, 0);
    heif_encoder_set_lossy_quality(encoder, 80);
    heif_encoder_set_parameter_string(encoder, "preset", "medium");
    heif_encoder_set_parameter_string(encoder, "x265:pools", imageio::hevcEncoderPools().c_str());
    ok = heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture).code ==
             heif_error_Ok &&
         heif_image_add_plane(picture, heif_channel_interleaved, width, height, 8).code == heif_error_Ok;
  }
  if (ok) {
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
      std::memcpy(plane + static_cast<std::size_t>(y) * stride,
                  static_cast<const std::uint8_t*>(rgb) + static_cast<std::size_t>(y) * width * 3,
                  static_cast<std::size_t>(width) * 3);
    heif_encoding_options* options = heif_encoding_options_alloc();
    ok = heif_context_encode_image(context, picture, encoder, options, &handle).code == heif_error_Ok;
    heif_encoding_options_free(options);
  }
  heif_writer writer{1, &appendHeif};
  ok = ok && heif_context_write(context, &writer, &bytes).code == heif_error_Ok &&
       bench::writeDurably(output, bytes.data(), bytes.size());
  if (handle != nullptr) heif_image_handle_release(handle);
  if (picture != nullptr) heif_image_release(picture);
  if (encoder != nullptr) heif_encoder_release(encoder);
  heif_context_free(context);
  g_free(rgb);
  return ok;
}

// The whole job as the batch runs it (the file converted as it loads, or, with `fullDecode`, loaded at
// full size, then scaled, encoded with metadata and published).
bool convertFile(const std::filesystem::path& input, const std::filesystem::path& out,
                 ImageConvertOutputFormat format, double quality, bool fullDecode = false,
                 std::string outputName = {}) {
  ImageConvertEngine::Job job;
  job.sourceFilename = input.filename().string();
  job.destinationDirectory = out;
  job.settings = bench::settings2048(format, quality);
  job.plannedDestinationFileName =
      outputName.empty() ? "bench." + std::string(pathExtension(format)) : std::move(outputName);
  std::error_code ec;
  std::filesystem::remove(out / *job.plannedDestinationFileName, ec);
  const auto never = [] { return false; };
  ImageConvertEngine::Result result;
  if (fullDecode) {
    auto loaded = ImageConvertEngine::loadRasterImage(input);
    if (!loaded) return false;
    job.sourceURL = input;
    job.image = loaded->first;
    job.sourceProperties = loaded->second;
    result = ImageConvertEngine::convert(job, never, {});
  } else {
    // The road a standalone job of the batch takes.
    result = ImageConvertEngine::convertFile(input, std::move(job), never, {});
  }
  return result.outputURL.has_value() && !result.error;
}

bool thumbnail(const std::filesystem::path& input, const std::filesystem::path& out) {
  ImageDecodeOptions options;
  options.maxPixelSize = 320;
  auto decoded = ImageReader::decode(input, options);
  if (!decoded) return false;
  ImageEncodeOptions encode;
  encode.quality = 0.85;
  auto bytes = ImageEncoder::encode(*decoded->bitmap, encode);
  if (!bytes) return false;
  std::FILE* f = std::fopen((out / "thumb.jpg").c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// The bench's source photo in `folder`; empty when it cannot be written.
std::filesystem::path makeSource(const std::filesystem::path& folder) {
  const auto path = folder / "source.jpg";
  return bench::writeBenchPhotoJpeg(path) ? path : std::filesystem::path{};
}

int runBatch(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string formatName = argv[2];
  const auto format = formatName == "webp" ? ImageConvertOutputFormat::webp : ImageConvertOutputFormat::jpeg;
  const double quality = format == ImageConvertOutputFormat::webp ? 0.80 : 0.85;
  const std::filesystem::path out = argv[3];
  std::vector<std::filesystem::path> inputs(argv + 4, argv + argc);
  std::filesystem::create_directories(out / "batch");
  ImageConvertWebPEncoder::installBridge();

  std::optional<bench::ThreadCountSampler> threads;
  double before = 0, cpuBefore = 0;
  const auto run =
      bench::convertFilesAsBatch(inputs, out / "batch", bench::settings2048(format, quality), [&] {
        before = bench::residentMiB();
        cpuBefore = bench::processCpuSeconds();
        threads.emplace();
      });
  if (run.seconds < 0) return 1;
  const int mostThreads = threads->peak();
  threads.reset();
  std::printf(
      "case=batch seconds=%.4f cpuSeconds=%.2f peakMiB=%.0f addedMiB=%.0f threads=%d files=%zu "
      "succeeded=%lld\n",
      run.seconds, bench::processCpuSeconds() - cpuBefore, peakMiB(), peakMiB() - before, mostThreads,
      inputs.size(), static_cast<long long>(run.succeeded));
  std::fflush(stdout);
  return run.succeeded == static_cast<std::int64_t>(inputs.size()) ? 0 : 1;
}

int runAnchorBatch(int argc, char** argv) {
  if (argc < 4) return 2;
  imageio::ensureStarted();
  const std::filesystem::path out = argv[2];
  std::vector<std::filesystem::path> inputs(argv + 3, argv + argc);
  std::filesystem::create_directories(out);
  const double before = bench::residentMiB();
  const double cpuBefore = bench::processCpuSeconds();
  std::optional<bench::ThreadCountSampler> threads(std::in_place);
  const double seconds = bench::runOneAtATime(inputs.size(), [&](std::size_t i) {
    return anchorJpeg(inputs[i], out / ("anchor" + std::to_string(i) + ".jpg"));
  });
  const int mostThreads = threads->peak();
  threads.reset();
  std::printf(
      "case=anchorBatch seconds=%.4f cpuSeconds=%.2f peakMiB=%.0f addedMiB=%.0f threads=%d files=%zu\n",
      std::fabs(seconds), bench::processCpuSeconds() - cpuBefore, peakMiB(), peakMiB() - before, mostThreads,
      inputs.size());
  return seconds < 0 ? 1 : 0;
}

int main(int argc, char** argv) {
  // First, as the application does: the allocator's arena limit is read when a second thread appears.
  ImageReader::startLibraries();
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", ProcessInfo::activeProcessorCount());
  if (argc > 1 && std::string(argv[1]) == "--batch") return runBatch(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "--anchor-batch") return runAnchorBatch(argc, argv);
  std::filesystem::path input, out, scratch;
  if (argc >= 3) {
    input = argv[1];
    out = argv[2];
  } else {
    scratch =
        std::filesystem::temp_directory_path() / ("kelmora-convert-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    input = makeSource(scratch);
    out = scratch / "out";
    if (input.empty()) return 1;
  }
  const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::filesystem::create_directories(out);
  ImageConvertWebPEncoder::installBridge();

  struct Case {
    const char* name;
    std::function<bool()> run;
    // The in-process reference of the same job, when there is one, timed alternately with ours.
    std::function<bool()> anchor;
    const char* anchorName = "";
  };
  const Case cases[] = {
      {"jpeg2048", [&] { return convertFile(input, out, ImageConvertOutputFormat::jpeg, 0.85); },
       [&] { return anchorJpeg(input, out / "anchor.jpg"); },
       "libvips in-process, one at a time: sequential shrink-on-load+resize+jpegsave q85 optimize_coding+"
       "fsync+folder "
       "sync"},
      {"jpeg2048full", [&] { return convertFile(input, out, ImageConvertOutputFormat::jpeg, 0.85, true); }},
      {"webp2048", [&] { return convertFile(input, out, ImageConvertOutputFormat::webp, 0.80); }},
      {"heic2048", [&] { return convertFile(input, out, ImageConvertOutputFormat::heic, 0.80); },
       [&] { return anchorHeic(input, out / "anchor.heic"); },
       "libvips+libheif in-process, one at a time: sequential shrink-on-load+resize+x265 medium q80, our "
       "pool+fsync+folder sync"},
      {"thumb320", [&] { return thumbnail(input, out); }},
  };
  int status = 0;
  for (const auto& c : cases) {
    // Ours and the reference take turns, so a change of load on the machine falls on both. Each run's
    // processor time (the whole process's, libvips' and x265's threads included: nothing else works
    // meanwhile) is kept beside its wall time, a figure the machine's other load moves much less.
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    bool failed = false;
    const auto timed = [&](const std::function<bool()>& run, std::vector<double>& wall,
                           std::vector<double>& cpu) {
      const double cpuStart = bench::processCpuSeconds();
      const double seconds = timeIt(1, run);
      cpu.push_back(bench::processCpuSeconds() - cpuStart);
      wall.push_back(seconds);
      failed = failed || seconds < 0;
    };
    // One untimed run of each side first: a side's first run pays for first use (the decoder's tables,
    // the heap growing to the job's size), 0.28-0.35 s against 0.25-0.27 s for a JPEG job after it.
    failed = !c.run() || (c.anchor && !c.anchor());
    for (int i = 0; i < repetitions && !failed; ++i) {
      // Who goes first alternates, so that neither side always runs right after the other's work.
      const bool oursFirst = i % 2 == 0 || !c.anchor;
      if (oursFirst) timed(c.run, ours, oursCpu);
      if (c.anchor) timed(c.anchor, theirs, theirsCpu);
      if (!oursFirst) timed(c.run, ours, oursCpu);
    }
    if (failed) {
      std::fprintf(stderr, "case %s failed\n", c.name);
      status = 1;
      continue;
    }
    const double seconds = median(ours);
    std::printf("case=%s seconds=%.4f peakMiB=%.0f\n", c.name, seconds, peakMiB());
    if (c.anchor) {
      const double reference = median(theirs);
      const double cpu = median(oursCpu), referenceCpu = median(theirsCpu);
      // Each turn's own ratio, run against run: where the medians sit at parity, their spread says how
      // far one turn may fall either side of it.
      std::vector<double> turns;
      for (std::size_t i = 0; i < ours.size(); ++i) turns.push_back(ours[i] / theirs[i]);
      std::sort(turns.begin(), turns.end());
      std::printf(
          "compare=%s ours=%.4f anchor=\"%s\" anchorSeconds=%.4f ratio=%.2f target=1.00 cpuSeconds=%.4f "
          "anchorCpuSeconds=%.4f cpuRatio=%.2f turnRatios=%.2f/%.2f/%.2f\n",
          c.name, seconds, c.anchorName, reference, seconds / reference, cpu, referenceCpu,
          cpu / referenceCpu, turns.front(), median(turns), turns.back());
    }
    std::fflush(stdout);
  }
  // Where one JPEG job's time goes: the decode shrunk to the bounds, then the engine's own steps.
  std::map<std::string, std::vector<double>> steps;
  std::mutex stepsMutex;
  ImageConvertBenchmarkProbe::setOnEvent([&](const ImageConvertBenchmarkProbe::Event& event) {
    if (event.durationSeconds <= 0) return;
    std::lock_guard lock(stepsMutex);
    steps[event.phase].push_back(event.durationSeconds * 1000);
  });
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    (void)ImageConvertEngine::loadRasterImage(input, 2048, 2048);
    steps["decode_shrunk"].push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // What a streamed job spends before its pipeline runs: the file opened, its header and metadata read.
    const auto openStart = std::chrono::steady_clock::now();
    (void)FittedImageSource::open(input, {},
                                  [](const ImageInfo&) { return std::optional<std::int32_t>(2048); });
    steps["open_fitted"].push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - openStart).count());
    (void)convertFile(input, out, ImageConvertOutputFormat::jpeg, 0.85);
    // libvips' own decode to the bounds into memory, beside ours.
    const auto anchorStart = std::chrono::steady_clock::now();
    if (VipsImage* image = anchorThumbnail(input)) {
      std::size_t size = 0;
      g_free(vips_image_write_to_memory(image, &size));
      g_object_unref(image);
    }
    steps["anchor_decode_shrunk"].push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anchorStart).count());
  }
  ImageConvertBenchmarkProbe::clearOnEvent();
  for (const auto& [name, ms] : steps) std::printf("step=%s ms=%.1f\n", name.c_str(), median(ms));
  if (!scratch.empty()) std::filesystem::remove_all(scratch);
  return status;
}
