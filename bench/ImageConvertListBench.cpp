// The conversion list's memory with a large drop: 10,000 files listed, then every row painted once from
// top to bottom (as a user scrolling through the whole list), each thumbnail made off the main queue.
// Prints the bytes the list's thumbnail cache holds against its budget, the resident growth of the
// process, and what a thumbnail kept for every row would hold, measured from the same thumbnails.
// Then the run's own work for each job over that list ("case=listRun"): 1,000 jobs whose conversion
// answers at once, so what is timed is each job's preparing, phase reports and recording on the main
// queue, over the whole list beside the same jobs over a list of only those 1,000 files (its anchor:
// the same run over the short list); growth is the ratio of the two per-job times (target <= 1.1).
//
//   bench_ImageConvertListBench [files]   (default 10000)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Mac/Conversion/ImageConvertBatchController.hpp"
#include "Mac/Conversion/ImageConvertJobSource.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"

namespace {

using namespace kelmora;

std::int64_t residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  return 0;
}

bool writeSource(const std::filesystem::path& path) {
  const int w = 600, h = 400;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 255 / w);
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[2] = static_cast<std::uint8_t>((x ^ y) & 255);
      p[3] = 255;
    }
  }
  auto bitmap =
      ImageBitmap::fromPremultipliedBGRA(w, h, static_cast<std::size_t>(w) * 4, std::move(pixels), {}, false);
  if (!bitmap) return false;
  ImageEncodeOptions options;
  options.format = ImageEncodeFormat::jpeg;
  auto bytes = ImageEncoder::encode(**bitmap, options);
  if (!bytes) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  return static_cast<bool>(out);
}

// Milliseconds a job of a run takes over `batch`'s list when its conversion answers at once: the first
// `jobs` listed items, each reporting three phases and a written file; negative when the run did not end.
double runMsPerJob(ImageConvertBatchController& batch, std::size_t jobs, const std::filesystem::path& out) {
  std::vector<ImageConvertJobSource> list;
  for (std::size_t i = 0; i < jobs && i < batch.items->size(); ++i) {
    ImageConvertJobSource job;
    job.standaloneURL = (*batch.items)[i].url;
    job.displayName = job.standaloneURL->filename().string();
    job.destinationDirectory = out;
    const auto written = out / fmt::format("{}.jpg", i);
    job.build = [written](const std::function<bool()>&, const ImageConvertPhaseCallback& phase) {
      for (auto p : {ImageConvertExportPhase::preparing, ImageConvertExportPhase::compressing,
                     ImageConvertExportPhase::saving})
        phase(p, std::nullopt, std::nullopt);
      return ImageConvertEngine::Result{written, 10, 4, 4, std::nullopt, 0.85};
    };
    list.push_back(std::move(job));
  }
  batch.resetItemStatusesForNewRun();
  const auto start = std::chrono::steady_clock::now();
  batch.runBatch(std::move(list));
  if (!MainQueue::runUntil([&] { return !*batch.isRunning; }, std::chrono::minutes(10))) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
         static_cast<double>(jobs);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t files = argc > 1 ? std::stoul(argv[1]) : 10'000;
  const auto folder =
      std::filesystem::temp_directory_path() / fmt::format("kelmora-list-bench-{}", ::getpid());
  std::filesystem::create_directories(folder / "drop");
  const auto first = folder / "drop" / "IMG_00000.jpg";
  if (!writeSource(first)) return 1;
  for (std::size_t i = 1; i < files; ++i) {
    std::filesystem::copy_file(first, folder / "drop" / fmt::format("IMG_{:05}.jpg", i));
  }

  const std::int64_t before = residentKiB();
  auto batch = ImageConvertBatchController::create();
  const auto start = std::chrono::steady_clock::now();
  batch->addURLs({folder / "drop"});
  if (!MainQueue::runUntil([&] { return !*batch->isAddingFiles; }, std::chrono::minutes(5))) return 1;
  const double listed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const auto& held = batch->listThumbnails();
  std::size_t peakBytes = 0;
  std::int64_t everyRowBytes = 0;
  for (const auto& item : *batch->items) {
    if (!batch->listThumbnail(item.id)) {
      if (!MainQueue::runUntil([&] { return bool(held.peek(item.id)); }, std::chrono::seconds(30))) return 1;
    }
    const auto thumbnail = held.peek(item.id);
    everyRowBytes += static_cast<std::int64_t>(thumbnail->stride()) * thumbnail->height();
    peakBytes = std::max(peakBytes, held.byteCount());
  }
  const double scrolled = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::int64_t grown = residentKiB() - before;
  std::printf(
      "case=list files=%zu listedSeconds=%.2f scrolledSeconds=%.2f cacheMiB=%.1f cachePeakMiB=%.1f "
      "budgetMiB=%.1f held=%zu residentGrowthMiB=%.1f everyRowMiB=%.1f ratio=%.3f\n",
      files, listed, scrolled, static_cast<double>(held.byteCount()) / 1048576.0,
      static_cast<double>(peakBytes) / 1048576.0, static_cast<double>(held.byteBudget()) / 1048576.0,
      held.count(), static_cast<double>(grown) / 1024.0, static_cast<double>(everyRowBytes) / 1048576.0,
      static_cast<double>(peakBytes) / static_cast<double>(std::max<std::int64_t>(everyRowBytes, 1)));

  constexpr std::size_t kRunJobs = 1000;
  auto shortList = ImageConvertBatchController::create();
  std::vector<std::filesystem::path> firstFiles;
  for (std::size_t i = 0; i < std::min(kRunJobs, batch->items->size()); ++i)
    firstFiles.push_back((*batch->items)[i].url);
  shortList->addURLs(firstFiles);
  if (!MainQueue::runUntil([&] { return !*shortList->isAddingFiles; }, std::chrono::minutes(5))) return 1;
  std::filesystem::create_directories(folder / "out");
  // Three turns each, who goes first alternating; the medians.
  std::vector<double> shortRuns, longRuns;
  for (int turn = 0; turn < 3; ++turn) {
    if (turn % 2 == 0) shortRuns.push_back(runMsPerJob(*shortList, firstFiles.size(), folder / "out"));
    longRuns.push_back(runMsPerJob(*batch, firstFiles.size(), folder / "out"));
    if (turn % 2 == 1) shortRuns.push_back(runMsPerJob(*shortList, firstFiles.size(), folder / "out"));
  }
  const bool ended = std::ranges::min(shortRuns) > 0 && std::ranges::min(longRuns) > 0;
  const double shortMs = median(shortRuns), longMs = median(longRuns);
  std::printf(
      "case=listRun jobs=%zu listed=%zu perJobMs=%.3f anchor=\"the same run over a list of only its %zu "
      "files\" anchorPerJobMs=%.3f growth=%.2f target=1.10\n",
      firstFiles.size(), batch->items->size(), longMs, firstFiles.size(), shortMs, longMs / shortMs);
  std::filesystem::remove_all(folder);
  return peakBytes <= held.byteBudget() && ended ? 0 : 1;
}
