// Sending to a phone over loopback: five files of 100 MB through the whole send session (connection,
// hello, offer, decision, manifest, chunks read from disk, final acknowledgement) to the receiving
// phone, beside the same 500 MB through our TLS transport alone and through a plain blocking OpenSSL
// pair with the phone's key and certificate and the same (default TLS 1.3) cipher suite, all in the
// same run. Then 1,000 files of 100 KB through the session beside the same 100 MB through our transport
// in 100 KB sends: the difference divided by 1,000 is what each file costs on top of its bytes.
// The phone parses the frames and only counts the chunks' bytes, so the figures are the computer's side
// (its parse is the one piece of the phone's work in them). The fair anchor is the plain pair sending
// the same five files, read from disk on a thread of their own while earlier chunks are written, as the
// send reads them: the send's whole work on the computer's side with the same overlap, in this process,
// the same key, certificate and suite, on the same processors, with nothing of ours in between. The
// pair from memory beside it reads no file, nor does our transport alone: they are the link's
// ceilings. Targets: the send at least 0.9 of the pair reading the files; at most 2 ms per file. Each
// figure carries the processor time of its timed part per GB (user and system, every thread). Where
// two threads of a pair land decides much of its speed when processors share caches in groups (a
// virtual machine's may regroup as it runs), so run it with --benchmark_repetitions=N
// --benchmark_enable_random_interleaving=true: ours and the anchors then take turns, and the ratios
// are of the medians.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Mac/SendToPhone/MacToIPhoneFilePicker.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendSession.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Network/TlsConnection.hpp"
#include "Platform/Network/TlsListener.hpp"
#include "bench/BenchProcessorTime.hpp"
#include "bench/OurTlsPair.hpp"
#include "bench/PlainTlsPair.hpp"
#include "tools/phone/ReceivingPhone.hpp"

namespace {

using namespace kelmora;

constexpr std::size_t bigFileSize = 100'000'000;
constexpr std::size_t bigFileCount = 5;
constexpr std::size_t smallFileSize = 100'000;
constexpr std::size_t smallFileCount = 1'000;
constexpr std::size_t chunkSize = 1 << 20;
constexpr const char* computerID = "0A1B2C3D-0000-4000-8000-00000000BE4C";

const bench::BenchIdentity& phoneIdentity() {
  static const bench::BenchIdentity made = bench::BenchIdentity::make("Bench phone");
  return made;
}
const bench::BenchIdentity& computerIdentity() {
  static const bench::BenchIdentity made = bench::BenchIdentity::make("Bench computer");
  return made;
}

// The files, written once per run to a folder of their own and removed at exit; the first send of
// each benchmark reads them into the page cache before the clock matters (warm-up iteration).
struct SourceFiles {
  std::filesystem::path folder;
  std::vector<MacToIPhoneSelectedFile> big;
  std::vector<MacToIPhoneSelectedFile> small;

  SourceFiles() {
    folder = std::filesystem::temp_directory_path() / ("kelmora-send-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<char> bytes(bigFileSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 4093);
    for (std::size_t i = 0; i < bigFileCount; ++i)
      big.push_back(write("big" + std::to_string(i) + ".mov", bytes));
    bytes.resize(smallFileSize);
    for (std::size_t i = 0; i < smallFileCount; ++i)
      small.push_back(write("IMG_" + std::to_string(1000 + i) + ".jpg", bytes));
  }
  ~SourceFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  MacToIPhoneSelectedFile write(const std::string& name, const std::vector<char>& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto selected = MacToIPhoneFilePicker::select(folder / name);
    if (!selected) throw std::runtime_error("cannot select " + name);
    return *selected;
  }
};

using ProcessorTime = bench::BenchProcessorTime;

SourceFiles& sourceFiles() {
  static SourceFiles files;
  return files;
}

ReceivingPhone& phone() {
  static const auto made = [] {
    ReceivingPhone::Script script;
    script.keepContent = false;
    auto started = ReceivingPhone::start(phoneIdentity().der, script);
    if (!started) throw std::runtime_error("the receiving phone cannot listen");
    return started;
  }();
  return *made;
}

void sendFiles(benchmark::State& state, const std::vector<MacToIPhoneSelectedFile>& files) {
  const auto offer =
      MacToIPhoneFilePicker::makeTransfer(files).makeMacOffer(computerID, "Bench", std::nullopt);
  MacToIPhoneSendSession::Environment environment;
  environment.installationID = computerID;
  environment.displayName = "Bench";
  environment.identity = [] { return std::optional<TlsIdentity>(computerIdentity().der); };
  const MacToIPhoneSendSession::Target target{
      ReceivingPhone::Script{}.installationID, "Bench phone", {"", "", "", "127.0.0.1", phone().port(), 0}};
  std::int64_t bytes = 0;
  for (const auto& file : files) bytes += file.byteCount;
  ProcessorTime processor;
  for (auto _ : state) {
    processor.begin();
    SendCancellation cancellation;
    const auto result = MacToIPhoneSendSession::run(
        target, offer, files, [](MacToIPhoneSendState) {}, [](const MacToIPhoneByteProgress&) {},
        cancellation, environment);
    processor.end();
    if (!result || *result != MacToIPhoneSendState::completed) {
      state.SkipWithError(result ? "the send did not complete" : result.error().text.c_str());
      return;
    }
  }
  processor.report(state, static_cast<double>(bytes));
  state.SetBytesProcessed(state.iterations() * bytes);
}

void sendFiveLargeFiles(benchmark::State& state) {
  sendFiles(state, sourceFiles().big);
}
void sendThousandSmallFiles(benchmark::State& state) {
  sendFiles(state, sourceFiles().small);
}

// Our transport alone: one connection, sends of `sendSize` bytes, received as the phone receives.
bench::OurTlsPair& ourPair() {
  static bench::OurTlsPair pair(phoneIdentity().der, "app.kelmora.bench.send", chunkSize);
  return pair;
}

void transportAlone(benchmark::State& state, std::size_t sendSize, std::size_t sends) {
  std::vector<std::uint8_t> bytes(sendSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131);
  auto& pair = ourPair();
  ProcessorTime processor;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<std::uint8_t>> buffers(sends, bytes);
    state.ResumeTiming();
    processor.begin();
    std::promise<void> done;
    pair.receive(sendSize * sends, done);
    for (auto& buffer : buffers) pair.client->send(std::move(buffer), {});
    done.get_future().wait();
    processor.end();
  }
  processor.report(state, static_cast<double>(sendSize * sends));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sendSize * sends));
}

void ourTransport500MB(benchmark::State& state) {
  transportAlone(state, chunkSize, bigFileCount * bigFileSize / chunkSize);
}
void ourTransport100MBInSmallSends(benchmark::State& state) {
  transportAlone(state, smallFileSize, smallFileCount);
}

// The plain pair: blocking SSL_read/SSL_write on two threads over a loopback TCP connection, the
// phone's key and certificate, OpenSSL's default TLS 1.3 suites on both sides as our transport has.
void plainOpenssl500MB(benchmark::State& state) {
  constexpr std::size_t sends = bigFileCount * bigFileSize / chunkSize;
  static bench::PlainTlsPair pair(phoneIdentity());
  static const bool printed = [] {
    std::printf("plain pair: %s\n", pair.negotiated().c_str());
    return true;
  }();
  (void)printed;
  std::vector<std::uint8_t> bytes(chunkSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131);
  ProcessorTime processor;
  for (auto _ : state) {
    processor.begin();
    const bool moved = pair.transfer(bytes, sends * chunkSize);
    processor.end();
    if (!moved) {
      state.SkipWithError("the plain pair lost bytes");
      return;
    }
  }
  processor.report(state, static_cast<double>(sends * chunkSize));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sends * chunkSize));
}

// The plain pair as the send uses the link: the same five files read from disk in chunks of the send's
// size, on a thread of their own while the pair writes the chunks read before, through three buffers
// (the send reads the next chunk while two are on the wire). The same work as the send's on the
// computer's side, file reads included, with the same overlap and nothing of ours in between; the
// phone's end only reads.
void plainOpensslFiles500MB(benchmark::State& state) {
  static bench::PlainTlsPair pair(phoneIdentity());
  const auto& files = sourceFiles().big;
  std::size_t total = 0;
  for (const auto& file : files) total += static_cast<std::size_t>(file.byteCount);
  constexpr std::size_t slots = 3;
  std::vector<std::vector<std::uint8_t>> buffers(slots, std::vector<std::uint8_t>(chunkSize));
  ProcessorTime processor;
  for (auto _ : state) {
    processor.begin();
    std::counting_semaphore<slots> room(slots);  // buffers the reader may fill
    std::counting_semaphore<slots> ready(0);     // buffers filled and not yet written
    std::vector<std::size_t> lengths(slots, 0);  // 0: the files ended or a read failed
    std::atomic<bool> stopped{false};
    std::thread reader([&] {
      std::size_t slot = 0;
      for (const auto& file : files) {
        const int fd = ::open(file.url.c_str(), O_RDONLY | O_CLOEXEC);
        for (ssize_t n = fd < 0 ? -1 : 1; n > 0;) {
          room.acquire();
          if (stopped) {
            ::close(fd);
            return;
          }
          n = ::read(fd, buffers[slot].data(), chunkSize);
          if (n <= 0) {
            room.release();
            break;
          }
          lengths[slot] = static_cast<std::size_t>(n);
          ready.release();
          slot = (slot + 1) % slots;
        }
        if (fd >= 0) ::close(fd);
      }
      room.acquire();
      lengths[slot] = 0;
      ready.release();
    });
    std::size_t slot = 0;
    bool first = true;
    const bool moved = pair.transferFrom(total, [&](std::size_t) -> std::span<const std::uint8_t> {
      // The chunk handed out last call has been written by now: its buffer may be filled again.
      if (!first) {
        room.release();
        slot = (slot + 1) % slots;
      }
      first = false;
      ready.acquire();
      return {buffers[slot].data(), lengths[slot]};
    });
    // A transfer that failed part-way leaves the reader waiting for room it will not get.
    stopped = true;
    room.release();
    reader.join();
    processor.end();
    if (!moved) {
      state.SkipWithError("the plain pair lost bytes");
      return;
    }
  }
  processor.report(state, static_cast<double>(total));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

BENCHMARK(sendFiveLargeFiles)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(ourTransport500MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(plainOpenssl500MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(plainOpensslFiles500MB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(sendThousandSmallFiles)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(ourTransport100MBInSmallSends)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // With repetitions the median is the figure (it is reported after the repetitions it sums up).
      if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median"))
        continue;
      const auto name = run.benchmark_name();
      const auto key = name.substr(0, name.find('/'));
      milliseconds_[key] = run.GetAdjustedRealTime();  // per iteration, in the unit set below
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) speeds_[key] = found->second.value / 1e6;
      if (const auto cpu = run.counters.find("cpu_s_per_GB"); cpu != run.counters.end())
        processor_[key] = cpu->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (speeds_.count("sendFiveLargeFiles") && speeds_.count("ourTransport500MB") &&
        speeds_.count("plainOpenssl500MB")) {
      const double send = speeds_["sendFiveLargeFiles"];
      std::printf(
          "\n500 MB (processor-s per GB in [ ]): send %.0f MB/s [%.2f], our transport %.0f MB/s [%.2f], "
          "plain OpenSSL %.0f MB/s [%.2f]\n",
          send, processor_["sendFiveLargeFiles"], speeds_["ourTransport500MB"],
          processor_["ourTransport500MB"], speeds_["plainOpenssl500MB"], processor_["plainOpenssl500MB"]);
      std::printf(
          "send / our transport %.2f, send / plain OpenSSL from memory %.2f (neither reads a file: the "
          "link's ceilings)\n",
          send / speeds_["ourTransport500MB"], send / speeds_["plainOpenssl500MB"]);
      if (speeds_.count("plainOpensslFiles500MB")) {
        std::printf(
            "plain OpenSSL reading the same files %.0f MB/s [%.2f]; send / it %.2f (target >= 0.90: the same "
            "work on the computer's side, file reads included)\n",
            speeds_["plainOpensslFiles500MB"], processor_["plainOpensslFiles500MB"],
            send / speeds_["plainOpensslFiles500MB"]);
      }
    }
    if (milliseconds_.count("sendThousandSmallFiles") &&
        milliseconds_.count("ourTransport100MBInSmallSends")) {
      const double perFile =
          (milliseconds_["sendThousandSmallFiles"] - milliseconds_["ourTransport100MBInSmallSends"]) /
          smallFileCount;
      std::printf("1,000 x 100 KB: %.3f ms over the transport per file (target <= 2 ms)\n", perFile);
    }
  }

 private:
  std::map<std::string, double> speeds_;
  std::map<std::string, double> milliseconds_;
  std::map<std::string, double> processor_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
