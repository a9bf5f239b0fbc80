// How fast the receiver takes files from phones over TLS 1.3 on loopback into a folder: one phone and
// eight phones sending 1 GiB in 8 MiB and in 64 MiB files to the real receiver (pairing, headers, chunks,
// the file writer with its fsync of each file and its folder, the history journal, acknowledgements).
// The phones run in this process, so ours pays for both ends of every link. Each phone's connection
// runs on a thread of its own, as each plain client below writes from its own thread and as a phone is
// a device of its own: phones sharing the receiver's I/O threads (two phones and their receiving ends
// on each thread with 4 processors) made the kernel zero a fresh page for nearly every 32 KiB the phones
// sent, a tenth of the process's processor time that no receiver pays. The receiver's connections stay
// on its own threads, one per processor.
//
// Each figure stands beside the same work without the receiver, measured in the same run on the same
// processors (pin the program with taskset; the processor count it may use is printed):
// - eight phones beside eight plain TLS links feeding eight writer threads: each link a blocking
//   OpenSSL pair over loopback in this process (the same TLS 1.3 suite, a P-256 key, the phone's 1 MiB
//   writes), its reading thread writing what it reads to files of the same size in 1 MiB writes and
//   syncing each file and its folder (the receiver's durability). Both ends of the links are in this
//   process, as the phones are. Like a plain client, a phone writes each chunk from the file's bytes
//   where they lie; it copies only a frame's header and the chunk's first 16 KiB, which share one TLS
//   record. A phone's file is the clients' 1 MiB block mapped again for every MiB (PhoneFile), so both
//   read the same memory and put the same bytes on disk. Eight disk-only writers are printed beside it,
//   for the disk's share;
// - one phone beside the smaller of one disk-only writer and one TLS link alone (the same pair, its
//   bytes thrown away): one phone cannot go faster than its link or its disk. One link feeding one
//   writer is printed beside it.
// Every figure carries the processor time the process spent per GiB (user and system, every thread).
// Targets: eight phones >= 0.8 of eight links feeding writers; one phone >= 0.9 of min(link, one writer).
// On a loaded machine run it with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true:
// ours and the anchors then take turns, and the ratios are of the medians.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "bench/BenchProcessorTime.hpp"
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

// What a phone sends for one file of `size`: every MiB of it is the 1 MiB block a plain client writes
// (the first MiB of fileBytes), mapped again and again into one span, so that a phone reads the same
// memory a plain client reads rather than a whole file's worth, and writes the same bytes to disk.
class PhoneFile {
 public:
  static std::shared_ptr<const PhoneFile> make(std::size_t size) {
    static std::map<std::size_t, std::shared_ptr<const PhoneFile>> made;
    auto& file = made[size];
    if (!file) file = std::shared_ptr<const PhoneFile>(new PhoneFile(size));
    return file;
  }
  ~PhoneFile() {
    if (base_ != MAP_FAILED) ::munmap(base_, size_);
  }
  PhoneFile(const PhoneFile&) = delete;
  PhoneFile& operator=(const PhoneFile&) = delete;

  std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(base_), size_}; }

 private:
  explicit PhoneFile(std::size_t size) : size_(size) {
    constexpr std::size_t block = 1 << 20;
    const int fd = ::memfd_create("kelmora-bench-block", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, block) != 0) throw std::runtime_error("no memory file");
    base_ = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) throw std::runtime_error("no address range");
    for (std::size_t offset = 0; offset < size; offset += block) {
      if (::mmap(static_cast<std::uint8_t*>(base_) + offset, block, PROT_READ | PROT_WRITE,
                 MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
        throw std::runtime_error("no mapping");
      }
    }
    ::close(fd);
    std::copy_n(fileBytes().begin(), block, static_cast<std::uint8_t*>(base_));
  }

  std::size_t size_;
  void* base_ = MAP_FAILED;
};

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
      phoneOptions.ownIoThread = true;  // as each plain client writes from a thread of its own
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
    const auto file = PhoneFile::make(size);
    std::vector<std::size_t> acksBefore;
    for (auto& phone : phones) acksBefore.push_back(phone->receivedCount(MessageType::transferAck));
    const std::size_t perPhone = totalBytes / size / phones.size();
    std::vector<std::thread> senders;
    for (auto& phone : phones) {
      senders.emplace_back([phone, perPhone, file, pass] {
        for (std::size_t i = 0; i < perPhone; ++i) {
          phone->sendFile("IMG_" + pass + "_" + std::to_string(i) + ".HEIC", MediaKind::photo, file->bytes(),
                          file);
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

// Processor time per GiB of the pass's files.
struct ProcessorTime : bench::BenchProcessorTime {
  ProcessorTime() : BenchProcessorTime("cpu_s_per_GiB", double(1u << 30)) {}
  void report(benchmark::State& state) const {
    BenchProcessorTime::report(state, static_cast<double>(totalBytes));
  }
};

// Every figure here is taken after one unmeasured pass of its own work, its files then deleted. This
// machine's kernel hands the process memory it has not used lately only after zeroing it, and gets
// back the memory of deleted files within seconds: without the pass, whichever figure set itself up
// the longest (the phones pair first) paid for zeroing a good part of 1 GiB of file pages that the
// others found ready.
std::size_t iterationCounter = 0;  // names each pass's files apart, so none passes for a resend

// Runs `pass` (true: every file of 1 GiB made durable) once unmeasured, then once per iteration measured,
// deleting its files after each; reports the processor time per GiB and the bytes moved.
template <class Pass>
void measurePasses(benchmark::State& state, const std::filesystem::path& folder, Pass pass,
                   const char* failure) {
  ProcessorTime processor;
  const bool warm = pass();  // see iterationCounter
  emptyFolder(folder);
  for (auto _ : state) {
    processor.begin();
    const bool passed = warm && pass();
    processor.end();
    if (!passed) {
      state.SkipWithError(failure);
      break;
    }
    state.PauseTiming();
    emptyFolder(folder);
    state.ResumeTiming();
  }
  processor.report(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes));
}

void receiver(benchmark::State& state, std::size_t phoneCount, std::size_t size) {
  ReceiverRig rig(phoneCount);
  measurePasses(
      state, *rig.service->effectiveSaveDirectory,
      [&] { return rig.sendAll(size, std::to_string(++iterationCounter)); }, "files were not acknowledged");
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
  auto pass = [&] {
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
    return !failed;
  };
  measurePasses(state, folder, pass, "a durable write failed");
  ::close(folderFd);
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
  ProcessorTime processor;
  for (auto _ : state) {
    processor.begin();
    const bool moved = pair.transfer(chunk, totalBytes);
    processor.end();
    if (!moved) {
      state.SkipWithError("the plain pair lost bytes");
      break;
    }
  }
  processor.report(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes));
}

// The reading end of one plain link as a writer: the bytes cut into files of `size`, each written in
// the blocks it comes in, synced, closed and its folder synced before the next file begins.
class DurableFiles {
 public:
  DurableFiles(std::filesystem::path folder, int folderFd, std::size_t size, std::string stem)
      : folder_(std::move(folder)), folderFd_(folderFd), size_(size), stem_(std::move(stem)) {}
  ~DurableFiles() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool take(std::span<const unsigned char> block) {
    while (!block.empty()) {
      if (fd_ < 0) {
        const auto path = folder_ / (stem_ + "_" + std::to_string(next_++) + ".HEIC");
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0) return false;
        written_ = 0;
      }
      const std::size_t count = std::min(block.size(), size_ - written_);
      for (std::size_t done = 0; done < count;) {
        const auto n = ::write(fd_, block.data() + done, count - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
      }
      written_ += count;
      block = block.subspan(count);
      if (written_ == size_) {
        const bool synced = ::fsync(fd_) == 0;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        if (!synced || !closed || ::fsync(folderFd_) != 0) return false;
      }
    }
    return true;
  }

 private:
  std::filesystem::path folder_;
  int folderFd_;
  std::size_t size_;
  std::string stem_;
  std::size_t next_ = 0;
  int fd_ = -1;
  std::size_t written_ = 0;
};

// `count` plain links at once, each sending its share of 1 GiB in 1 MiB writes to a reader that
// writes them durably in files of `size`: the receiver's work without the receiver.
void tlsWriters(benchmark::State& state, std::size_t count, std::size_t size) {
  static const bench::BenchIdentity identity = bench::BenchIdentity::make("Bench computer");
  Sandbox sandbox;
  const auto folder = sandbox.root / "plain";
  std::filesystem::create_directories(folder);
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::unique_ptr<bench::PlainTlsPair>> pairs;
  for (std::size_t i = 0; i < count; ++i) pairs.push_back(std::make_unique<bench::PlainTlsPair>(identity));
  const std::vector<std::uint8_t> chunk(fileBytes().begin(), fileBytes().begin() + (1 << 20));
  const std::size_t perLink = totalBytes / size / count * size;
  auto pass = [&] {
    const std::string name = std::to_string(++iterationCounter);
    std::atomic<bool> failed = false;
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < count; ++i) {
      senders.emplace_back([&, i] {
        DurableFiles files(folder, folderFd, size, "IMG_" + name + "_" + std::to_string(i));
        if (!pairs[i]->transfer(chunk, perLink, [&](auto block) { return files.take(block); })) failed = true;
      });
    }
    for (auto& sender : senders) sender.join();
    return !failed;
  };
  measurePasses(state, folder, pass, "a link or a durable write failed");
  ::close(folderFd);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // With repetitions the median is the figure (it is reported after the repetitions it sums up).
      if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median"))
        continue;
      const auto name = run.benchmark_name();
      const std::string key = name.substr(0, name.find("/iterations"));
      if (const auto found = run.counters.find("bytes_per_second"); found != run.counters.end())
        speeds_[key] = found->second.value / 1e6;
      if (const auto found = run.counters.find("cpu_s_per_GiB"); found != run.counters.end())
        processor_[key] = found->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto speed = [&](const std::string& name) {
      const auto found = speeds_.find(name);
      return found == speeds_.end() ? 0.0 : found->second;
    };
    auto cpu = [&](const std::string& name) {
      const auto found = processor_.find(name);
      return found == processor_.end() ? 0.0 : found->second;
    };
    auto ratio = [](double ours, double anchor) { return anchor > 0 ? ours / anchor : 0.0; };
    std::printf("\nprocessors %u; TLS link anchor: %s; processor-s per GiB in [ ]\n",
                ProcessInfo::activeProcessorCount(), linkSuite().c_str());
    for (const std::size_t mib : {fileSize >> 20, largeFileSize >> 20}) {
      const std::string size = std::to_string(mib);
      const std::string eight = "receiver/8/" + size;
      const std::string links = "tlsWriters/8/" + size;
      const std::string writers = "fsyncWriters/8/" + size;
      std::printf(
          "8 phones, %s MiB files: %.0f MB/s [%.2f]; anchor: 8 plain TLS links (blocking OpenSSL pairs in "
          "this process, the clients writing from their buffer as the phones do) each feeding a writer "
          "thread 1 MiB writes, each file and its folder fsync'd, %.0f "
          "MB/s [%.2f]; ratio %.2f (target >= 0.80); processor-s per GiB %.2f of the anchor's (target <= "
          "1.10); 8 fsync'd writers alone %.0f MB/s [%.2f]\n",
          size.c_str(), speed(eight), cpu(eight), speed(links), cpu(links), ratio(speed(eight), speed(links)),
          ratio(cpu(eight), cpu(links)), speed(writers), cpu(writers));
      const std::string one = "receiver/1/" + size;
      const std::string writer = "fsyncWriters/1/" + size;
      const std::string link = "tlsLink";
      const std::string linkWriter = "tlsWriters/1/" + size;
      const double ceiling = std::min(speed(writer), speed(link));
      std::printf(
          "1 phone, %s MiB files: %.0f MB/s [%.2f]; min(TLS link %.0f [%.2f], 1 fsync'd writer %.0f [%.2f]) "
          "= "
          "%.0f MB/s; ratio %.2f (target >= 0.90); 1 TLS link feeding 1 writer %.0f MB/s [%.2f], ratio "
          "%.2f\n",
          size.c_str(), speed(one), cpu(one), speed(link), cpu(link), speed(writer), cpu(writer), ceiling,
          ratio(speed(one), ceiling), speed(linkWriter), cpu(linkWriter),
          ratio(speed(one), speed(linkWriter)));
    }
  }

 private:
  std::map<std::string, double> speeds_;
  std::map<std::string, double> processor_;
};

// Ours and its anchors alternate, so a change in the machine's load between them shows in all.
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
      add("tlsWriters/" + n + "/" + mib,
          [count, size](benchmark::State& state) { tlsWriters(state, count, size); });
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
