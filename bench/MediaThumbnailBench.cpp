// Received-file thumbnails: every file of a folder through the received rows' generator (two workers,
// results on the main queue) at a given pixel size (56 for a 28-point row at twice the density). Prints
// "case=received files=<n> pixels=<size> seconds=<s> perSecond=<n/s>"; bench/receive-compare.sh runs it
// beside vipsthumbnail on 12-megapixel JPEG and HEIC files.
//
//   bench_MediaThumbnailBench <folder> [pixel size]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Mac/ImagePipeline/MediaThumbnailGenerator.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  using namespace kelmora;
  namespace fs = std::filesystem;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [pixel size]\n", argv[0]);
    return 2;
  }
  const int pixels = argc > 2 ? std::stoi(argv[2]) : 56;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(argv[1])) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  MediaThumbnailGenerator generator;
  std::size_t done = 0, failed = 0;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<MediaThumbnailGenerator::Ticket>> tickets;
  for (const auto& file : files) {
    tickets.push_back(generator.generate(file, pixels, MediaThumbnailGenerator::Source::still,
                                         [&](std::optional<ImageBitmapRef> image) {
                                           ++done;
                                           if (!image) ++failed;
                                         }));
  }
  MainQueue::runUntil([&] { return done == files.size(); }, std::chrono::hours(1));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("case=received files=%zu failed=%zu pixels=%d seconds=%.3f perSecond=%.1f\n", files.size(),
              failed, pixels, seconds, files.size() / seconds);
  return failed == 0 ? 0 : 1;
}
