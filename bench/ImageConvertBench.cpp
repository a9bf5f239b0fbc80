// Times the conversion engine on one photo, for bench/image-convert-compare.sh to set beside libvips,
// libwebp's cwebp and ImageMagick on the same file. Prints one "case=<name> seconds=<median>" line per case,
// with the process's peak resident memory so far. "jpeg2048full" is the job as it ran before the decoder
// shrank while loading (full decode, then resize), measured in the same run.
//
//   bench_ImageConvertBench <input.jpg> <output folder> [repetitions]
//   bench_ImageConvertBench --batch <jpeg|webp> <output folder> <input>...
// Without arguments (as `make bench` runs it) it makes a 6000x4000 textured JPEG in a temporary folder.
// --batch converts the files as one run of the conversion batch (2048 px, q85 JPEG or q80 WebP) and
// prints "case=batch seconds=<wall> peakMiB=<peak> budgetMiB=<the run's memory budget> workers=<jobs at
// once>", then the same files one after another with full
// decodes as the batch ran them before, "case=batchSequentialFull".

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Mac/Conversion/ImageConvertBatchController.hpp"
#include "Mac/Conversion/ImageConvertEngine.hpp"
#include "Mac/Conversion/ImageConvertJobSource.hpp"
#include "Mac/Conversion/ImageConvertWebPEncoder.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "bench/BenchPhotoSource.hpp"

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
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

ImageConvertSettings settingsFor(ImageConvertOutputFormat format, double quality) {
  auto settings = ImageConvertSettings::highQuality();
  settings.format = format;
  settings.maxWidth = 2048;
  settings.maxHeight = 2048;
  settings.qualityStrategy = ImageConvertQualityStrategy::custom;
  settings.customQuality = quality;
  return settings;
}

// The whole job as the batch runs it: load upright (shrinking while loading, or at full size), scale,
// encode with metadata, publish.
bool convertFile(const std::filesystem::path& input, const std::filesystem::path& out,
                 ImageConvertOutputFormat format, double quality, bool fullDecode = false,
                 std::string outputName = {}) {
  const auto settings = settingsFor(format, quality);
  auto loaded = fullDecode
                    ? ImageConvertEngine::loadRasterImage(input)
                    : ImageConvertEngine::loadRasterImage(input, settings.maxWidth, settings.maxHeight);
  if (!loaded) return false;
  ImageConvertEngine::Job job;
  job.sourceURL = input;
  job.sourceFilename = input.filename().string();
  job.image = loaded->first;
  job.sourceProperties = loaded->second;
  job.destinationDirectory = out;
  job.settings = settings;
  job.plannedDestinationFileName =
      outputName.empty() ? "bench." + std::string(pathExtension(format)) : std::move(outputName);
  std::error_code ec;
  std::filesystem::remove(out / *job.plannedDestinationFileName, ec);
  auto result = ImageConvertEngine::convert(job, [] { return false; }, {});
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
  std::filesystem::create_directories(out / "sequential");
  ImageConvertWebPEncoder::installBridge();

  auto batch = ImageConvertBatchController::create();
  batch->addURLs(inputs);
  if (!MainQueue::runUntil([&] { return !*batch->isAddingFiles; }, std::chrono::minutes(5))) return 1;
  std::vector<ImageConvertJobSource> jobs;
  for (const auto& item : *batch->items) {
    jobs.push_back(ImageConvertJobSource::standalone(item.url, out / "batch", settingsFor(format, quality)));
  }
  auto start = std::chrono::steady_clock::now();
  batch->runBatch(std::move(jobs));
  if (!MainQueue::runUntil([&] { return !*batch->isRunning; }, std::chrono::minutes(30))) return 1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto& plan = batch->lastRunPlan();
  std::printf(
      "case=batch seconds=%.4f peakMiB=%.0f files=%zu succeeded=%lld budgetMiB=%.0f workers=%zu "
      "jobMiB=%.1f\n",
      seconds, peakMiB(), inputs.size(), static_cast<long long>(batch->progress->succeeded),
      static_cast<double>(plan.budgetBytes) / 1048576.0, plan.workers,
      static_cast<double>(plan.bytesPerJob) / 1048576.0);
  std::fflush(stdout);

  start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!convertFile(inputs[i], out / "sequential", format, quality, true,
                     "seq" + std::to_string(i) + "." + std::string(pathExtension(format)))) {
      return 1;
    }
  }
  const double sequential = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("case=batchSequentialFull seconds=%.4f peakMiB=%.0f\n", sequential, peakMiB());
  return batch->progress->succeeded == static_cast<std::int64_t>(inputs.size()) ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--batch") return runBatch(argc, argv);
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
  };
  const Case cases[] = {
      {"jpeg2048", [&] { return convertFile(input, out, ImageConvertOutputFormat::jpeg, 0.85); }},
      {"jpeg2048full", [&] { return convertFile(input, out, ImageConvertOutputFormat::jpeg, 0.85, true); }},
      {"webp2048", [&] { return convertFile(input, out, ImageConvertOutputFormat::webp, 0.80); }},
      {"heic2048", [&] { return convertFile(input, out, ImageConvertOutputFormat::heic, 0.80); }},
      {"thumb320", [&] { return thumbnail(input, out); }},
  };
  int status = 0;
  for (const auto& c : cases) {
    const double seconds = timeIt(repetitions, c.run);
    if (seconds < 0) {
      std::fprintf(stderr, "case %s failed\n", c.name);
      status = 1;
      continue;
    }
    std::printf("case=%s seconds=%.4f peakMiB=%.0f\n", c.name, seconds, peakMiB());
    std::fflush(stdout);
  }
  if (!scratch.empty()) std::filesystem::remove_all(scratch);
  return status;
}
