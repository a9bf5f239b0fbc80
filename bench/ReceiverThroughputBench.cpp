// How fast the receiver takes files from phones over TLS 1.3 on loopback into a folder: one phone and
// eight phones sending 1 GiB in 8 MiB and in 64 MiB files to the real receiver (pairing, headers, chunks,
// the file writer with its fsync of each file and its folder, the history journal, acknowledgements).
//
// Each figure stands beside the same work without the receiver, measured in the same run on the same
// processors (pin the program with taskset; the processor count it may use is printed):
// - eight phones beside eight writer threads in this process, each writing its share of the same bytes
//   in 1 MiB writes and syncing each file and its folder (the receiver's durability); eight phones
//   write eight files at once, so one writer would be no ceiling for them;
// - one phone beside the smaller of one such writer and one TLS link alone: a plain blocking OpenSSL
//   pair over loopback in this process, the same TLS 1.3 suite and a P-256 key as the receiver's, the
//   same 1 GiB in the phone's 1 MiB writes. One phone cannot go faster than its link or its disk.
// Targets: eight phones >= 0.8 of eight writers; one phone >= 0.9 of min(link, one writer).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "bench/PlainTlsPair.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace {

using namespace kelmora;
using namespace std::chrono_literals;

constexpr std::size_t fileSize = 8u << 20;
constexpr std::size_t largeFileSize = 64u << 20;
constexpr std::size_t totalBytes = 1u << 30;

// The bytes of one file of `size` (8 or 64 MiB), made once.
const std::vector<std::uint8_t>& fileBytes(std::size_t size = fileSize) {
  static std::map<std::size_t, std::vector<std::uint8_t>> made;
  auto& bytes = made[size];
  if (bytes.empty()) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t state = 12345;
    for (auto& byte : data) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    bytes = std::move(data);
  }
  return bytes;
}

// HOME and the XDG folders in a fresh temporary folder, so the run never touches the user's settings,
// keys or Pictures.
struct Sandbox {
  std::filesystem::path root;
  Sandbox() {
    char pattern[] = "/tmp/kelmora-recv-bench-XXXXXX";
    root = mkdtemp(pattern);
    for (const auto& [name, sub] : std::map<std::string, std::string>{{"HOME", "home"},
                                                                      {"XDG_CONFIG_HOME", "home/.config"},
                                                                      {"XDG_DATA_HOME", "home/.local/share"},
                                                                      {"XDG_CACHE_HOME", "home/.cache"}}) {
      std::filesystem::create_directories(root / sub);
      setenv(name.c_str(), (root / sub).c_str(), 1);
    }
    Defaults::closeAllDomains();
  }
  ~Sandbox() {
    Defaults::closeAllDomains();
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
};

void emptyFolder(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::filesystem::remove_all(entry.path(), error);
  }
}

struct ReceiverRig {
  Sandbox sandbox;
  std::shared_ptr<MacReceiverService> service;
  std::unique_ptr<test::AllowEveryPairing> allowance;  // the user at the computer
  std::vector<std::shared_ptr<ScriptedPhone>> phones;

  explicit ReceiverRig(std::size_t phoneCount) {
    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    service = MacReceiverService::make(std::move(options));
    allowance = std::make_unique<test::AllowEveryPairing>(*service);
    service->start();
    if (!MainQueue::runUntil([&] { return *service->isListening; }, 10s))
      throw std::runtime_error("no listener");
    for (std::size_t i = 0; i < phoneCount; ++i) {
      ScriptedPhone::Options phoneOptions;
      phoneOptions.deviceID = "BENCH-PHONE-" + std::to_string(i);
      phoneOptions.deviceName = "Bench " + std::to_string(i);
      phoneOptions.chunkSize = 1 << 20;
      auto phone = ScriptedPhone::connect({"127.0.0.1", *service->advertisedServicePort()}, phoneOptions);
      if (!MainQueue::runUntil([&] { return phone->isReady(); }, 10s))
        throw std::runtime_error("no connection");
      phone->sendHello(false);
      if (!MainQueue::runUntil([&] { return phone->has(MessageType::helloAck); }, 10s)) {
        throw std::runtime_error("no hello answer");
      }
      MainQueue::runUntil([] { return false; }, 100ms);  // the computer takes its pairing code
      phone->sendPairRequest(phone->pairingCode().value_or(""));
      if (!MainQueue::runUntil([&] { return phone->has(MessageType::pairResult); }, 10s) ||
          !phone->pairingToken()) {
        throw std::runtime_error("pairing failed");
      }
      phones.push_back(std::move(phone));
    }
  }
  ~ReceiverRig() {
    for (auto& phone : phones) phone->close();
    service->stop();
    MainQueue::runUntil([] { return false; }, 50ms);
  }

  // Every phone sends its share of 1 GiB in files of `size`; returns once every file was acknowledged.
  // `pass` goes into the names, so that no file of one pass is taken for a resend of an earlier one.
  bool sendAll(std::size_t size, const std::string& pass) {
    const std::vector<std::uint8_t>& bytes = fileBytes(size);
    std::vector<std::size_t> acksBefore;
    for (auto& phone : phones) acksBefore.push_back(phone->receivedCount(MessageType::transferAck));
    const std::size_t perPhone = totalBytes / size / phones.size();
    std::vector<std::thread> senders;
    for (auto& phone : phones) {
      senders.emplace_back([phone, perPhone, &bytes, pass] {
        for (std::size_t i = 0; i < perPhone; ++i) {
          phone->sendFile("IMG_" + pass + "_" + std::to_string(i) + ".HEIC", MediaKind::photo, bytes);
        }
      });
    }
    const bool done = MainQueue::runUntil(
        [&] {
          for (std::size_t p = 0; p < phones.size(); ++p) {
            if (phones[p]->receivedCount(MessageType::transferAck) < acksBefore[p] + perPhone) return false;
          }
          return true;
        },
        600s);
    for (auto& sender : senders) sender.join();
    return done;
  }
};

std::size_t iterationCounter = 0;  // names each pass's files apart, so none passes for a resend

void receiver(benchmark::State& state, std::size_t phoneCount, std::size_t size) {
  ReceiverRig rig(phoneCount);
  const std::filesystem::path folder = *rig.service->effectiveSaveDirectory;
  for (auto _ : state) {
    if (!rig.sendAll(size, std::to_string(++iterationCounter))) {
      state.SkipWithError("files were not acknowledged");
      break;
    }
    state.PauseTiming();
    emptyFolder(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes));
}

// One file as the receiver makes it durable: written in 1 MiB blocks, the file synced, its folder synced.
bool writeDurably(const std::filesystem::path& path, int folderFd, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const std::size_t chunk = std::min<std::size_t>(1 << 20, bytes.size() - written);
    const auto n = ::write(fd, bytes.data() + written, chunk);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced && written == bytes.size() && ::fsync(folderFd) == 0;
}

void fsyncWriters(benchmark::State& state, std::size_t writerCount, std::size_t size) {
  Sandbox sandbox;
  const auto folder = sandbox.root / "plain";
  std::filesystem::create_directories(folder);
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::vector<std::uint8_t>& bytes = fileBytes(size);
  const std::size_t perWriter = totalBytes / size / writerCount;
  for (auto _ : state) {
    std::atomic<bool> failed = false;
    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < writerCount; ++w) {
      writers.emplace_back([&, w] {
        for (std::size_t i = 0; i < perWriter; ++i) {
          const auto name = "IMG_" + std::to_string(w) + "_" + std::to_string(i) + ".HEIC";
          if (!writeDurably(folder / name, folderFd, bytes)) failed = true;
        }
      });
    }
    for (auto& writer : writers) writer.join();
    if (failed) {
      state.SkipWithError("a durable write failed");
      break;
    }
    state.PauseTiming();
    emptyFolder(folder);
    state.ResumeTiming();
  }
  ::close(folderFd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes));
}

std::string& linkSuite() {
  static std::string suite;
  return suite;
}

void tlsLink(benchmark::State& state) {
  static const bench::BenchIdentity identity = bench::BenchIdentity::make("Bench computer");
  bench::PlainTlsPair pair(identity);
  linkSuite() = pair.negotiated();
  const std::vector<std::uint8_t> chunk(fileBytes().begin(), fileBytes().begin() + (1 << 20));
  for (auto _ : state) {
    if (!pair.transfer(chunk, totalBytes)) {
      state.SkipWithError("the plain pair lost bytes");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes));
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      const auto found = run.counters.find("bytes_per_second");
      const auto name = run.benchmark_name();
      if (found != run.counters.end())
        speeds_[name.substr(0, name.find("/iterations"))] = found->second.value / 1e6;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto speed = [&](const std::string& name) {
      const auto found = speeds_.find(name);
      return found == speeds_.end() ? 0.0 : found->second;
    };
    auto ratio = [](double ours, double anchor) { return anchor > 0 ? ours / anchor : 0.0; };
    std::printf("\nprocessors %u; TLS link anchor: %s\n", ProcessInfo::activeProcessorCount(),
                linkSuite().c_str());
    for (const std::size_t mib : {fileSize >> 20, largeFileSize >> 20}) {
      const std::string size = std::to_string(mib);
      const double eight = speed("receiver/8/" + size);
      const double writers = speed("fsyncWriters/8/" + size);
      std::printf(
          "8 phones, %s MiB files: %.0f MB/s; 8 fsync'd writers %.0f MB/s; ratio %.2f (target >= 0.80)\n",
          size.c_str(), eight, writers, ratio(eight, writers));
      const double one = speed("receiver/1/" + size);
      const double writer = speed("fsyncWriters/1/" + size);
      const double link = speed("tlsLink");
      const double ceiling = std::min(writer, link);
      std::printf(
          "1 phone, %s MiB files: %.0f MB/s; min(TLS link %.0f, 1 fsync'd writer %.0f) = %.0f MB/s; ratio "
          "%.2f "
          "(target >= 0.90)\n",
          size.c_str(), one, link, writer, ceiling, ratio(one, ceiling));
    }
  }

 private:
  std::map<std::string, double> speeds_;
};

// Ours and its anchor alternate, so a change in the machine's load between them shows in both.
void registerAll() {
  auto add = [](const std::string& name, auto run) {
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->Iterations(2)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  };
  add("tlsLink", tlsLink);
  for (const std::size_t size : {fileSize, largeFileSize}) {
    const std::string mib = std::to_string(size >> 20);
    for (const std::size_t count : {1u, 8u}) {
      const std::string n = std::to_string(count);
      add("receiver/" + n + "/" + mib,
          [count, size](benchmark::State& state) { receiver(state, count, size); });
      add("fsyncWriters/" + n + "/" + mib,
          [count, size](benchmark::State& state) { fsyncWriters(state, count, size); });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  registerAll();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
