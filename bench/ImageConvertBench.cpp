// Times the conversion engine on one photo, for bench/image-convert-compare.sh to set beside libvips,
// libwebp's cwebp and ImageMagick on the same file. Prints one "case=<name> seconds=<median>" line per case.
//
//   bench_ImageConvertBench <input.jpg> <output folder> [repetitions]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Mac/Conversion/ImageConvertEngine.hpp"
#include "Mac/Conversion/ImageConvertWebPEncoder.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageReader.hpp"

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

// The whole job as the batch runs it: load upright, scale, encode with metadata, publish.
bool convertFile(const std::filesystem::path& input, const std::filesystem::path& out,
                 ImageConvertOutputFormat format, double quality) {
  auto loaded = ImageConvertEngine::loadRasterImage(input);
  if (!loaded) return false;
  ImageConvertEngine::Job job;
  job.sourceURL = input;
  job.sourceFilename = input.filename().string();
  job.image = loaded->first;
  job.sourceProperties = loaded->second;
  job.destinationDirectory = out;
  job.settings = ImageConvertSettings::highQuality();
  job.settings.format = format;
  job.settings.maxWidth = 2048;
  job.settings.maxHeight = 2048;
  job.settings.qualityStrategy = ImageConvertQualityStrategy::custom;
  job.settings.customQuality = quality;
  job.plannedDestinationFileName = "bench." + std::string(pathExtension(format));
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

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <input.jpg> <output folder> [repetitions]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path input = argv[1];
  const std::filesystem::path out = argv[2];
  const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::filesystem::create_directories(out);
  ImageConvertWebPEncoder::installBridge();

  struct Case {
    const char* name;
    std::function<bool()> run;
  };
  const Case cases[] = {
      {"jpeg2048", [&] { return convertFile(input, out, ImageConvertOutputFormat::jpeg, 0.85); }},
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
    std::printf("case=%s seconds=%.4f\n", c.name, seconds);
    std::fflush(stdout);
  }
  return status;
}
