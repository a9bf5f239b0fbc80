// Times exporting originals out of a shooting and the review-flag store under concurrent marks, beside
// plain tools in the same run, and prints one "case=<name> ..." line per figure:
// - export: 200 originals of about 4 MB, planned and copied by the export sheet's model (each copy
//   synced and moved into place), beside a per-file durable copy of the same files in this process (the
//   same durability, one file at a time as the export copies); four runs each taking turns, who goes
//   first alternating, medians;
// - flags: 10,000 setter calls from four threads on the review-flag store, the time until the last write
//   is on disk and the number of file writes the debounce let through.
//
//   bench_OriginalExportBench [files]

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Mac/Versions/ShootingOriginalExportModel.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "bench/BenchProcessorTime.hpp"

namespace {

using namespace kelmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// What earlier steps wrote reaches the disk before the next is timed (this file system only, never the
// whole machine's), so no run pays for another's pages.
void settle(const fs::path& root) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

// The whole process's processor time so far, in milliseconds: waiting for the disk costs none, so this
// moves much less with the machine's other load than the wall time.
double processorMs() {
  return bench::BenchProcessorTime::processSeconds() * 1e3;
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The anchor: the same files copied in this process one after the other as a per-file durable copy (an
// exclusive temporary file beside the final name, the kernel's copy, fsync, rename), the folder synced
// once at the end, which is what an export promises when it reports the run done. Milliseconds, or a
// negative number when a step failed.
double durableCopies(const std::vector<ShootingOriginalExport::SourceItem>& items, const fs::path& folder) {
  const auto start = Clock::now();
  for (const auto& item : items) {
    const auto& source = item.resources.front().sourceURL;
    const fs::path temporary = folder / fmt::format(".{}.tmp", source.filename().string());
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int to = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool copied = from >= 0 && to >= 0;
    while (copied) {
      const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
      if (n <= 0) {
        copied = n == 0;
        break;
      }
    }
    copied = copied && ::fsync(to) == 0;
    if (from >= 0) ::close(from);
    if (to >= 0) ::close(to);
    if (!copied || ::rename(temporary.c_str(), (folder / source.filename()).c_str()) != 0) return -1;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = dir >= 0 && ::fsync(dir) == 0;
  if (dir >= 0) ::close(dir);
  return synced ? ms(Clock::now() - start) : -1;
}

std::vector<ShootingOriginalExport::SourceItem> makeOriginals(const fs::path& folder, int count) {
  fs::create_directories(folder);
  std::mt19937_64 random(7);
  std::vector<char> bytes(4 * 1024 * 1024);
  std::vector<ShootingOriginalExport::SourceItem> items;
  for (int i = 0; i < count; ++i) {
    for (auto& b : bytes) b = static_cast<char>(random());
    const fs::path file = folder / fmt::format("IMG_{:04}.JPG", i);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ShootingOriginalExport::SourceItem item;
    item.photoID = fmt::format("photo-{}", i);
    item.resources.push_back({file.filename().string(), file});
    items.push_back(std::move(item));
  }
  return items;
}

// Ours and the anchor take turns, four runs each into fresh folders, from a warm page cache. Who goes
// first alternates, and each side's copies are removed (and the disk settled) before the other starts:
// the side that runs second otherwise shares the page cache with 800 MB the first just wrote, which on
// this machine can nearly double its processor time.
void exportCase(const fs::path& root, int count) {
  auto items = makeOriginals(root / "src", count);
  std::vector<double> ours, anchor, oursProcessor, anchorProcessor;
  std::int64_t copied = 0;
  const auto runOurs = [&](const fs::path& out) {
    fs::create_directories(out);
    settle(root);
    auto model = ShootingOriginalExportModel::make(UUID::random(), {}, items);
    model->adoptDestination(out);
    const auto start = Clock::now();
    const double processorStart = processorMs();
    model->startExport();
    MainQueue::runUntil([&] { return !*model->isExporting; }, std::chrono::minutes(10));
    ours.push_back(ms(Clock::now() - start));
    oursProcessor.push_back(processorMs() - processorStart);
    copied = *model->completedCount;
    fs::remove_all(out);
  };
  const auto runAnchor = [&](const fs::path& copies) {
    fs::create_directories(copies);
    settle(root);
    const double processorStart = processorMs();
    anchor.push_back(durableCopies(items, copies));
    anchorProcessor.push_back(processorMs() - processorStart);
    if (anchor.back() < 0) std::fprintf(stderr, "the anchor's copies failed\n");
    fs::remove_all(copies);
  };
  for (int run = 0; run < 4; ++run) {
    const fs::path out = root / fmt::format("export-{}", run);
    const fs::path copies = root / fmt::format("anchor-{}", run);
    if (run % 2 == 0) {
      runOurs(out);
      runAnchor(copies);
    } else {
      runAnchor(copies);
      runOurs(out);
    }
  }
  const double oursMs = medianOf(ours), anchorMs = medianOf(anchor);
  std::printf(
      "case=export files=%d processors=%u export_ms=%.0f anchor_ms=%.0f ratio=%.2f target=1.0 copied=%lld "
      "anchor=in-process-per-file-durable-copy(exclusive-temporary,kernel-copy,fsync,rename,one-folder-sync),"
      " "
      "one-file-at-a-time-as-the-export\n",
      count, ProcessInfo::activeProcessorCount(), oursMs, anchorMs, oursMs / anchorMs,
      static_cast<long long>(copied));
  std::printf("case=export-runs ours_ms=");
  for (const double value : ours) std::printf("%.0f,", value);
  std::printf(" anchor_ms=");
  for (const double value : anchor) std::printf("%.0f,", value);
  std::printf(" pair_ratios=");
  for (std::size_t i = 0; i < ours.size(); ++i) std::printf("%.3f,", ours[i] / anchor[i]);
  std::printf("\n");
  // Ours includes the main thread's share: MainQueue::runUntil also wakes every 2 ms, which the
  // application's event loop does not.
  const double oursProcessorMs = medianOf(oursProcessor), anchorProcessorMs = medianOf(anchorProcessor);
  std::printf(
      "case=export-processor ours_cpu_ms=%.1f anchor_cpu_ms=%.1f ratio=%.3f "
      "scope=whole-process-user+system,ours-with-the-bench-main-queue-rechecks-every-2ms\n",
      oursProcessorMs, anchorProcessorMs, oursProcessorMs / anchorProcessorMs);
}

void flagsCase(const fs::path& root) {
  std::atomic<int> writes{0};
  FileFault counter{FileOperation::rename, 0, "shooting-photo-flags.json"};
  counter.onHit = [&] { ++writes; };
  auto token = FileSystemFaults::install(std::move(counter));
  ShootingPhotoFlags::Options options;
  options.file = root / "flags" / "shooting-photo-flags.json";
  NotificationCenter center;
  options.center = &center;
  auto flags = ShootingPhotoFlags::make(options);
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2500; ++i) {
        const std::string id = fmt::format("photo-{}-{}", t, i % 500);
        switch (i % 3) {
          case 0:
            flags->setPick({id}, true);
            break;
          case 1:
            flags->setReject({id}, true);
            break;
          default:
            flags->setRating({id}, i % 6);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const double settersMs = ms(Clock::now() - start);
  flags->flushNow();
  const double durableMs = ms(Clock::now() - start);
  std::printf("case=flags calls=10000 threads=4 setters_ms=%.1f until_written_ms=%.1f file_writes=%d\n",
              settersMs, durableMs, writes.load());
  FileSystemFaults::remove(token);
  MainQueue::runUntilIdle();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const fs::path root = fs::temp_directory_path() / fmt::format("kelmora-export-bench-{}", ::getpid());
  fs::create_directories(root);
  exportCase(root, count);
  flagsCase(root);
  fs::remove_all(root);
  return 0;
}
