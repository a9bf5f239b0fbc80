// Cold filmstrip thumbnail throughput: every file of a folder decoded from the original to a 360-pixel
// thumbnail through the filmstrip's scheduler (two decodes at a time on the concurrent queue, results on
// the main queue), as a cold shooting's strip does. Prints "case=cold360 files=<n> seconds=<s>
// perSecond=<n/s> peak=<most decodes at once>"; bench/filmstrip-compare.sh runs it beside vipsthumbnail.
//
//   bench_FilmstripThumbBench <folder of JPEGs>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Mac/Filmstrip/FilmstripThumbScheduler.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Platform/Dispatch/MainQueue.hpp"

int main(int argc, char** argv) {
  using namespace kelmora;
  namespace fs = std::filesystem;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder of JPEGs>\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(argv[1])) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::size_t done = 0, failed = 0;
  auto scheduler = FilmstripThumbScheduler::make(
      [](const std::string&, const fs::path& original, const std::optional<fs::path>&, bool,
         std::int64_t) -> std::optional<ShootingDisplayImage> {
        auto probe = ShootingImageFileProbes::probedThumbnail(original, 360, true, true);
        if (!probe.thumbnail) return std::nullopt;
        return ShootingDisplayGeometry::displayImage(probe.thumbnail, nullptr, std::nullopt);
      },
      [&](const std::string&, const std::optional<ShootingDisplayImage>& image, std::int64_t) {
        ++done;
        if (!image) ++failed;
      });
  FilmstripThumbScheduler::resetDecodePeak();
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    scheduler->enqueue(std::to_string(i), {files[i], std::nullopt, 0, true}, false);
  }
  MainQueue::runUntil([&] { return done == files.size(); }, std::chrono::hours(1));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("case=cold360 files=%zu failed=%zu seconds=%.3f perSecond=%.1f peak=%d\n", files.size(), failed,
              seconds, files.size() / seconds, FilmstripThumbScheduler::decodePeak());
  return failed == 0 ? 0 : 1;
}
