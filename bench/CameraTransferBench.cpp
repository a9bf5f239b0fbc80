// Camera transfer costs beside references measured in the same run:
// - the ledger: one photo claimed and marked received in a ledger of 4,000 pending and 20,000 received
//   rows (each writes the whole file atomically), beside one atomic write of the same file's bytes;
// - a camera on USB, as libgphoto2's "Directory Browse" driver serves a folder: 200 12 MP JPEGs listed
//   and downloaded (each created exclusively and synced), beside the same files copied in this process
//   with the kernel's copy, each created exclusively and synced (the same durability; five runs of each
//   taking turns, medians compared).
// Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Platform/Camera/GphotoCameraSystem.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/SaveToFolder/ShootingTransferRecords.hpp"

extern char** environ;

namespace {

using namespace kelmora;
namespace fs = std::filesystem;

constexpr int kPendingRows = 4000;
constexpr int kReceivedRows = 20000;
constexpr int kCameraFiles = 200;

const UUID kSession = *UUID::parse("0B7E4C2A-91D3-4F60-8A1B-5C6D7E8F9012");

std::map<std::string, double> secondsPerIteration;

fs::path benchRoot() {
  static const fs::path root = [] {
    fs::path path = fs::temp_directory_path() / ("kelmora-bench-camera-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
  }();
  return root;
}

bool run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ShootingTransferRecord row(int i, ShootingPhotoTransferState status) {
  ShootingTransferRecord record;
  record.sessionID = kSession;
  record.sourcePhotoIdentity = "file:img_" + std::to_string(i) + ".heic|s:" + std::to_string(2'000'000 + i);
  record.sourceFilename = "IMG_" + std::to_string(i) + ".HEIC";
  record.sourceFileSize = 2'000'000 + i;
  record.destinationMacID = "mac-1";
  record.destinationID = "5D2A9E10-3B4C-4D5E-8F60-718293A4B5C6";
  record.status = status;
  record.transport = ShootingTransport::imageCaptureUSB;
  if (status == ShootingPhotoTransferState::received) {
    record.destinationPath = "/home/anna/Pictures/Shoot/IMG_" + std::to_string(i) + ".HEIC";
    record.transferredAt = Date::fromSecondsSince1970(1'700'000'000.0 + i);
  }
  return record;
}

// The ledger file: received rows first, then the pending ones.
const fs::path& ledgerFile() {
  static const fs::path file = [] {
    const fs::path path = benchRoot() / "ledger" / ShootingTransferLedger::fileName;
    fs::create_directories(path.parent_path());
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < kReceivedRows; ++i) rows.push_back(row(i, ShootingPhotoTransferState::received));
    for (int i = 0; i < kPendingRows; ++i)
      rows.push_back(row(kReceivedRows + i, ShootingPhotoTransferState::queued));
    if (!FileSystem::writeAtomically(path, rows.dump())) std::abort();
    return path;
  }();
  return file;
}

void ledgerClaimAndReceive(benchmark::State& state) {
  ShootingTransferLedger ledger({ledgerFile(), [](const std::string&) { return false; }});
  if (ledger.allRecords().size() < kPendingRows + kReceivedRows) state.SkipWithError("ledger not loaded");
  static int next = 1'000'000;  // runs share the file: each photo is new to it
  for (auto _ : state) {
    ShootingTransferLedger::Claim claim;
    claim.sessionID = kSession;
    auto receipt = row(next++, ShootingPhotoTransferState::received);
    claim.identity = receipt.sourcePhotoIdentity;
    claim.destinationMacID = receipt.destinationMacID;
    claim.destinationID = receipt.destinationID;
    claim.transport = ShootingTransport::imageCaptureUSB;
    if (ledger.claim(claim).kind != ShootingTransferLedger::ClaimResult::Kind::granted)
      state.SkipWithError("claim refused");
    ledger.markReceived(receipt);
  }
}

void ledgerAtomicWriteOfTheSameBytes(benchmark::State& state) {
  auto bytes = FileSystem::readFile(ledgerFile(), 1 << 30);
  if (!bytes) {
    state.SkipWithError("ledger unreadable");
    return;
  }
  const fs::path target = benchRoot() / "ledger-copy.json";
  for (auto _ : state) {
    if (!FileSystem::writeAtomically(target, std::span<const std::uint8_t>(*bytes)))
      state.SkipWithError("write");
  }
}

// 200 copies of one 12 MP (4000 x 3000) JPEG in a camera card's folder.
const fs::path& cameraCard() {
  static const fs::path card = [] {
    const fs::path folder = benchRoot() / "card" / "DCIM" / "100BENCH";
    fs::create_directories(folder);
    const fs::path first = folder / "IMG_0000.JPG";
    // Grey noise of a camera's grain: about 5 MB at quality 90, like a 12 MP photo.
    const std::string noise = (benchRoot() / "noise.v").string();
    const std::string grey = (benchRoot() / "grey.v").string();
    const std::string rgb = (benchRoot() / "rgb.v").string();
    if (!run({"vips", "gaussnoise", noise, "4000", "3000", "--mean", "128", "--sigma", "12"}) ||
        !run({"vips", "cast", noise, grey, "uchar"}) ||
        !run({"vips", "bandjoin", grey + " " + grey + " " + grey, rgb}) ||
        !run({"vips", "jpegsave", rgb, first.string(), "--Q", "90"})) {
      std::fprintf(stderr, "vips could not make the 12 MP JPEG\n");
      std::abort();
    }
    for (const auto& scratch : {noise, grey, rgb}) fs::remove(scratch);
    for (int i = 1; i < kCameraFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
      fs::copy_file(first, folder / name);
    }
    return benchRoot() / "card";
  }();
  return card;
}

fs::path freshFolder(const std::string& name) {
  const fs::path folder = benchRoot() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// One download of every file of the card through the folder camera: opened, listed, each file created
// exclusively and synced. Returns the milliseconds, or a negative number when a step failed.
double cameraDownloadAll(GphotoCameraSystem& system, const fs::path& target) {
  const auto start = std::chrono::steady_clock::now();
  auto camera = system.open(system.listCameras().at(0));
  if (!camera) return -1;
  auto files = (*camera)->listFiles();
  if (!files || files->size() != kCameraFiles) return -1;
  for (const auto& file : *files) {
    if (!(*camera)->download(file, target / file.name)) return -1;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The anchor: the same files listed and copied in this process with the kernel's copy, each created
// exclusively and synced before the next, which is the durability a download gives its file.
double durableCopyAll(const fs::path& card, const fs::path& target) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<fs::path> sources;
  for (const auto& entry : fs::recursive_directory_iterator(card)) {
    if (entry.is_regular_file()) sources.push_back(entry.path());
  }
  for (const auto& source : sources) {
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int to =
        ::open((target / source.filename()).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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
    if (!copied) return -1;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What earlier runs wrote reaches the disk before the next is timed, so no run pays for another's pages.
void settleFileSystem() {
  const int fd = ::open(benchRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Ours and the anchor take turns, five runs each into fresh folders, from a warm page cache.
void downloadCase() {
  GphotoCameraSystem system({.directoryCameras = {cameraCard()}, .detectUSB = false});
  std::vector<double> ours, anchor;
  for (int run = 0; run < 5; ++run) {
    settleFileSystem();
    ours.push_back(cameraDownloadAll(system, freshFolder("downloads")));
    settleFileSystem();
    anchor.push_back(durableCopyAll(cameraCard(), freshFolder("copies")));
    if (ours.back() < 0 || anchor.back() < 0) {
      std::fprintf(stderr, "a download or a copy failed\n");
      std::abort();
    }
  }
  const double oursMs = medianOf(ours), anchorMs = medianOf(anchor);
  std::printf(
      "case=download files=%d processors=%u ours_ms=%.0f anchor_ms=%.0f ratio=%.2f target=1.5 "
      "anchor=in-process-kernel-copy,each-file-exclusive-and-fsynced (the same files, the same "
      "durability, one at a time as the camera downloads)\n",
      kCameraFiles, ProcessInfo::activeProcessorCount(), oursMs, anchorMs, oursMs / anchorMs);
}

// Keeps each benchmark's mean wall time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        secondsPerIteration[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e9;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(ledgerClaimAndReceive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ledgerAtomicWriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // By the benchmark's name and argument ("copyWithCp/1"), whatever the run's suffixes.
  auto seconds = [](const std::string& prefix) -> double {
    for (const auto& [name, value] : secondsPerIteration) {
      if (name == prefix || name.starts_with(prefix + "/")) return value;
    }
    return 0;
  };
  auto ratio = [&](const std::string& a, const std::string& b, const char* what) {
    const double x = seconds(a), y = seconds(b);
    if (x > 0 && y > 0) std::printf("%s: %.2f\n", what, x / y);
  };
  ratio("ledgerClaimAndReceive", "ledgerAtomicWriteOfTheSameBytes",
        "ledger claim + markReceived (4,000 pending, 20,000 received) / one atomic write of its bytes");
  downloadCase();
  fs::remove_all(benchRoot());
  benchmark::Shutdown();
  return 0;
}
