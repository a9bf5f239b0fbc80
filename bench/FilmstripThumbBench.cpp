// Cold filmstrip thumbnail throughput: every file of a folder decoded from the original to a 360-pixel
// thumbnail through the filmstrip's scheduler (two decodes at a time on the concurrent queue, results on
// the main queue), as a cold shooting's strip does. Prints "case=cold360 files=<n> seconds=<s>
// perSecond=<n/s> peak=<most decodes at once>" beside libvips' thumbnail of the same files into memory in
// this process, two at a time (the anchor and the ratio ours / anchor); bench/filmstrip-compare.sh runs it.
//
//   bench_FilmstripThumbBench <folder of JPEGs>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Mac/Filmstrip/FilmstripThumbScheduler.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "bench/BenchVipsAnchor.hpp"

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
  // The anchor: libvips' thumbnail of the same files to 360 px into memory in this process, two at a
  // time as the scheduler decodes, after ours (so both find the files in the page cache alike).
  std::atomic<std::size_t> next{0};
  std::atomic<int> anchorFailed{0};
  const auto anchorStart = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int w = 0; w < 2; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < files.size(); i = next++) {
        if (bench::vipsThumbnailMs(files[i], 360) < 0) ++anchorFailed;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  const double anchor = std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorStart).count();
  std::printf(
      "case=cold360 files=%zu failed=%zu seconds=%.3f perSecond=%.1f peak=%d anchor_seconds=%.3f "
      "anchor_failed=%d ratio=%.2f processors=%u "
      "anchor=in-process-libvips-thumbnail-into-memory,two-at-a-time\n",
      files.size(), failed, seconds, files.size() / seconds, FilmstripThumbScheduler::decodePeak(), anchor,
      anchorFailed.load(), seconds / anchor, ProcessInfo::activeProcessorCount());
  return failed == 0 ? 0 : 1;
}
