// How fast the receiver takes files from phones over TLS 1.3 on loopback into a folder: one phone and
// eight phones sending 1 GiB in 8 MiB and in 64 MiB files to the real receiver (pairing, headers, chunks,
// the file writer with its fsync of each file and its folder, acknowledgements), beside what `dd
// conv=fsync` does for the same sizes: a plain sequential write of the same bytes in 1 MiB blocks with an
// fsync per file, in the same run and the same kind of folder. The plain write is the ceiling of the disk.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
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
  bool sendAll(std::size_t size) {
    const std::vector<std::uint8_t>& bytes = fileBytes(size);
    std::vector<std::size_t> acksBefore;
    for (auto& phone : phones) acksBefore.push_back(phone->receivedCount(MessageType::transferAck));
    const std::size_t perPhone = totalBytes / size / phones.size();
    std::vector<std::thread> senders;
    for (auto& phone : phones) {
      senders.emplace_back([phone, perPhone, &bytes] {
        for (std::size_t i = 0; i < perPhone; ++i) {
          phone->sendFile("IMG_" + std::to_string(i) + ".HEIC", MediaKind::photo, bytes);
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

void receiver(benchmark::State& state) {
  ReceiverRig rig(static_cast<std::size_t>(state.range(0)));
  const std::size_t size = static_cast<std::size_t>(state.range(1)) << 20;
  const std::filesystem::path folder = *rig.service->effectiveSaveDirectory;
  for (auto _ : state) {
    if (!rig.sendAll(size)) {
      state.SkipWithError("files were not acknowledged");
      break;
    }
    state.PauseTiming();
    emptyFolder(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes));
}

void plainWrite(benchmark::State& state) {
  Sandbox sandbox;
  const auto folder = sandbox.root / "plain";
  std::filesystem::create_directories(folder);
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const std::vector<std::uint8_t>& bytes = fileBytes(size);
  for (auto _ : state) {
    for (std::size_t i = 0; i < totalBytes / size; ++i) {
      const auto path = folder / ("IMG_" + std::to_string(i) + ".HEIC");
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) {
        state.SkipWithError("cannot create a file");
        return;
      }
      std::size_t written = 0;
      while (written < size) {
        const std::size_t chunk = std::min<std::size_t>(1 << 20, size - written);
        const auto n = ::write(fd, bytes.data() + written, chunk);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
      }
      ::fsync(fd);
      ::close(fd);
    }
    state.PauseTiming();
    emptyFolder(folder);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes));
}

BENCHMARK(receiver)
    ->Args({1, fileSize >> 20})
    ->Args({8, fileSize >> 20})
    ->Args({1, largeFileSize >> 20})
    ->Args({8, largeFileSize >> 20})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(plainWrite)
    ->Arg(fileSize >> 20)
    ->Arg(largeFileSize >> 20)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) speeds_[run.benchmark_name()] = found->second.value / 1e6;
    }
  }
  // Names are "receiver/<phones>/<MiB>/..." and "plainWrite/<MiB>/...": each receiver run is set
  // beside the plain write of its file size.
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto field = [](const std::string& name, std::size_t index) {
      std::size_t begin = 0;
      for (std::size_t i = 0; i < index && begin != std::string::npos; ++i) {
        begin = name.find('/', begin);
        if (begin != std::string::npos) ++begin;
      }
      if (begin == std::string::npos) return std::string();
      return name.substr(begin, name.find('/', begin) - begin);
    };
    std::map<std::string, double> plainBySize;
    for (const auto& [name, speed] : speeds_) {
      if (name.rfind("plainWrite/", 0) == 0) plainBySize[field(name, 1)] = speed;
    }
    for (const auto& [name, speed] : speeds_) {
      if (name.rfind("receiver/", 0) != 0) continue;
      const std::string size = field(name, 2);
      const double plain = plainBySize.contains(size) ? plainBySize[size] : 0.0;
      std::printf("%s phone(s), %s MiB files: %.0f MB/s; dd conv=fsync equivalent %.0f MB/s; ratio %.2f\n",
                  field(name, 1).c_str(), size.c_str(), speed, plain, plain > 0 ? speed / plain : 0.0);
    }
  }

 private:
  std::map<std::string, double> speeds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
