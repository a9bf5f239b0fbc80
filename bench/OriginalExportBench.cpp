// Times exporting originals out of a shooting and the review-flag store under concurrent marks, beside
// plain tools in the same run, and prints one "case=<name> ..." line per figure:
// - export: 200 originals of about 4 MB, planned and copied by the export sheet's model (each copy
//   synced and moved into place), beside `cp` of the same files into a fresh folder and `cp` followed
//   by `sync`; ratios to both;
// - flags: 10,000 setter calls from four threads on the review-flag store, the time until the last write
//   is on disk and the number of file writes the debounce let through.
//
//   bench_OriginalExportBench [files]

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

namespace {

using namespace kelmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double timed(const std::string& command) {
  const auto start = Clock::now();
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    std::fprintf(stderr, "failed: %s\n", command.c_str());
  return ms(Clock::now() - start);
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

void exportCase(const fs::path& root, int count) {
  auto items = makeOriginals(root / "src", count);
  ::sync();
  const fs::path out = root / "export";
  fs::create_directories(out);
  auto model = ShootingOriginalExportModel::make(UUID::random(), {}, items);
  model->adoptDestination(out);
  const auto start = Clock::now();
  model->startExport();
  MainQueue::runUntil([&] { return !*model->isExporting; }, std::chrono::minutes(10));
  const double exportMs = ms(Clock::now() - start);

  fs::create_directories(root / "cp");
  fs::create_directories(root / "cpsync");
  ::sync();
  const double cpMs = timed(fmt::format("cp {}/*.JPG {}/", (root / "src").string(), (root / "cp").string()));
  const double cpSyncMs =
      timed(fmt::format("cp {}/*.JPG {}/ && sync", (root / "src").string(), (root / "cpsync").string()));
  std::printf(
      "case=export files=%d export_ms=%.0f cp_ms=%.0f cp_sync_ms=%.0f ratio_cp=%.2f ratio_cp_sync=%.2f "
      "copied=%lld\n",
      count, exportMs, cpMs, cpSyncMs, exportMs / cpMs, exportMs / cpSyncMs,
      static_cast<long long>(*model->completedCount));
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
