// Eight phones sending bursts of photos over TLS 1.3 on loopback into one live shooting that already
// holds 1,000 / 10,000 / 50,000 photos: the application's live side as it is wired (receiver, live
// bridge, coordinator, store with its group commit), scripted phones paired and joined, every photo
// answered "committed" only after the write that holds it is durable. Beside it, in the same run and the
// same temporary folder, eight threads (one per phone) write the same number of plain files of the same
// sizes with an fsync of each file and of the folder: what the disk does for those bytes, with the same
// parallelism and durability, when there is no shooting at all.
// Each phone first sends one photo and waits for its answer, as in a shooting under way: that round,
// which pays what a process does once (the image libraries' start, its first buffers), is timed and
// printed on its own, and the burst that follows is the one compared. Runs of ours and of the plain
// writes alternate, three of each per size by default, and the medians are compared: one run of either
// moves by a third with the disk's write-back of the run before.
// After each run the shooting is read back from disk: every photo answered once, every one in
// shooting.json, every original byte-equal to what its phone sent.
// Also printed: the processors this process may use (both sides run on them), and the CPU time of the
// whole process per photo during the burst and during the plain writes, so growth with the shooting
// shows even when the shared disk makes the wall-clock figures move.
//   --photos=N     one size only (default 1000, 10000, 50000)
//   --burst=N      photos per phone (default 25)     --kib=N   size of each photo (default 2048)
//   --runs=N       runs of each per size (default 3)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Defaults/Defaults.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"
#include "tests/Support/LiveShooting/LiveReceiverHarness.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr std::size_t kPhones = 8;

// HOME and the XDG folders in a fresh temporary folder, so the run never touches the user's settings,
// keys or Pictures; the library lives there too.
struct Sandbox {
  fs::path root;
  Sandbox() {
    char pattern[] = "/tmp/kelmora-burst-bench-XXXXXX";
    root = mkdtemp(pattern);
    for (const auto& [name, sub] : std::map<std::string, std::string>{{"HOME", "home"},
                                                                      {"XDG_CONFIG_HOME", "home/.config"},
                                                                      {"XDG_DATA_HOME", "home/.local/share"},
                                                                      {"XDG_CACHE_HOME", "home/.cache"}}) {
      fs::create_directories(root / sub);
      setenv(name.c_str(), (root / sub).c_str(), 1);
    }
    Defaults::closeAllDomains();
  }
  ~Sandbox() {
    Defaults::closeAllDomains();
    std::error_code error;
    fs::remove_all(root, error);
  }
};

// Now on the monotonic clock, for a profiler's time filter (perf record -k CLOCK_MONOTONIC).
std::string monotonic() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return fmt::format("{}.{:06}", now.tv_sec, now.tv_nsec / 1000);
}

// CPU time of the whole process (every thread, the phones' included), user and system.
double processCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Sent {
  std::string device;
  std::string filename;
  std::vector<std::uint8_t> bytes;
};

struct Figures {
  double seconds = 0;
  double firstRoundSeconds = 0;  // one photo from each phone, before the burst
  double cpuSeconds = 0;         // of the process during the burst
  std::size_t problems = 0;
};

// Per phone, the photos it sends in order.
using Photos = std::vector<std::vector<std::pair<LiveShootingPhotoHeaderPayload, std::vector<std::uint8_t>>>>;

// Sends `photos` from a thread per phone and runs the computer's main queue until each phone has
// `answers` photo results in all.
void sendAndAwait(const std::vector<std::shared_ptr<ScriptedPhone>>& phones, const Photos& photos,
                  std::size_t answers) {
  std::atomic<bool> sendFailed{false};
  std::vector<std::thread> senders;
  for (std::size_t p = 0; p < phones.size(); ++p) {
    senders.emplace_back([&, p] {
      for (const auto& [header, bytes] : photos[p]) {
        if (!phones[p]->sendLivePhoto(header, bytes)) sendFailed = true;
      }
    });
  }
  const bool answered = MainQueue::runUntil(
      [&] {
        if (sendFailed) return true;
        for (const auto& phone : phones) {
          if (phone->receivedCount(MessageType::liveShootingPhotoResult) < answers) return false;
        }
        return true;
      },
      600s);
  for (auto& sender : senders) sender.join();
  if (sendFailed) throw std::runtime_error("a photo could not be sent");
  if (!answered) throw std::runtime_error("the photos were not all answered");
}

// One run: returns the wall time of the burst from its first header to its last answer, the time of
// the round before it, and the count of photos (of both) that were not answered "committed" exactly
// once or are missing or different on disk.
Figures burst(unsigned existing, std::size_t perPhone, std::size_t size) {
  Sandbox sandbox;
  const fs::path library = sandbox.root / "Library";
  auto seed = fixture::plainShooting(existing);
  seed.state = LiveShootingLifecycle::active;
  test::placeShooting(library, seed);
  const UUID id = seed.sessionID;
  test::LiveReceiverHarness receiver(library, library / "staging");
  if (!receiver.listening()) throw std::runtime_error("no listener");

  std::vector<std::shared_ptr<ScriptedPhone>> phones;
  for (std::size_t p = 0; p < kPhones; ++p) {
    auto options = test::mainQueuePhoneOptions(fmt::format("BURST-PHONE-{}", p));
    options.keepLivePushes = false;
    // Pairing and joining run the computer's main queue while they wait; the bursts go out from a
    // thread per phone, as each phone is a device of its own, and there waiting only waits.
    options.wait = [](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
      if (DispatchQueue::main().isCurrent()) return MainQueue::runUntil(condition, timeout);
      const auto until = Clock::now() + timeout;
      while (!condition()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(200us);
      }
      return true;
    };
    options.chunkSize = 256 * 1024;
    auto phone = test::connectPairedPhone(receiver.port(), std::move(options));
    if (!phone || !phone->join(id)) throw std::runtime_error("a phone did not pair and join");
    phones.push_back(std::move(phone));
  }

  std::map<std::string, Sent> sent;  // by photo ID
  Photos firstRound(kPhones);
  Photos bursts(kPhones);
  for (std::size_t p = 0; p < kPhones; ++p) {
    for (std::size_t i = 0; i <= perPhone; ++i) {
      const std::string device = phones[p]->options().deviceID;
      const std::string identity = fmt::format("{}-{}", device, i);
      const std::string filename = fmt::format("BURST_{}_{:04}.HEIC", p, i);
      auto bytes = test::seededBytes(size, static_cast<std::uint32_t>(p * 100'000 + i));
      auto header = phones[p]->makeLiveHeader(id, filename, bytes.size(), identity);
      sent[LiveShootingPhotoIdentity::photoID(id, device, identity)] = {device, filename, bytes};
      (i == 0 ? firstRound : bursts)[p].emplace_back(std::move(header), std::move(bytes));
    }
  }

  Figures figures;
  const auto firstStart = Clock::now();
  sendAndAwait(phones, firstRound, 1);
  figures.firstRoundSeconds = std::chrono::duration<double>(Clock::now() - firstStart).count();
  // Each phone sends its burst back to back from its own thread; the computer's main queue runs here.
  const auto start = Clock::now();
  const double cpuStart = processCpuSeconds();
  const std::string windowStart = monotonic();
  sendAndAwait(phones, bursts, perPhone + 1);
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.cpuSeconds = processCpuSeconds() - cpuStart;
  std::fprintf(stderr, "burst window (CLOCK_MONOTONIC) %s,%s\n", windowStart.c_str(), monotonic().c_str());

  std::map<std::string, int> answers;
  for (auto& phone : phones) {
    for (std::size_t i = 0; i <= perPhone; ++i) {
      auto result = phone->waitForPhotoResult(1s);
      if (!result) throw std::runtime_error("a photo result does not decode");
      if (result->result == LiveShootingPhotoAck::received && result->reason == "committed")
        ++answers[result->photoID];
      else
        ++figures.problems;
    }
  }
  const auto disk = test::readShootingFile(library / "Shootings" / id.string() / "shooting.json");
  if (!disk) throw std::runtime_error("shooting.json does not decode");
  if (disk->photos.size() != existing + sent.size()) ++figures.problems;
  for (const auto& [photoID, photo] : sent) {
    if (answers[photoID] != 1) ++figures.problems;
    const auto stored = std::find_if(disk->photos.begin(), disk->photos.end(),
                                     [&](const LiveShootingPhoto& p) { return p.photoID == photoID; });
    if (stored == disk->photos.end() || !stored->relativeOriginalPath() ||
        test::fileBytes(library / "Shootings" / id.string() / *stored->relativeOriginalPath()) != photo.bytes)
      ++figures.problems;
  }
  for (auto& phone : phones) phone->close();
  return figures;
}

// The anchor: the same files (count, sizes, one folder) written by as many threads as there are phones,
// each file in 1 MiB blocks, fsync'd, then its folder, before the writer takes its next one. That is the
// durability each of our answers waits for (the original and its folder on disk) with the phones'
// parallelism and no shooting at all, in this process on the same processors, so the ratio is what the
// shooting costs above the disk.
struct PlainFigures {
  double seconds = 0;
  double cpuSeconds = 0;
};

PlainFigures plainWrites(std::size_t writers, std::size_t perWriter, std::size_t size) {
  Sandbox sandbox;
  const fs::path folder = sandbox.root / "plain";
  fs::create_directories(folder);
  const auto bytes = test::seededBytes(size, 7);
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const double cpuStart = processCpuSeconds();
  for (std::size_t w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      for (std::size_t i = 0; i < perWriter && !failed; ++i) {
        const auto path = folder / fmt::format("IMG_{}_{:04}.HEIC", w, i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
          failed = true;
          return;
        }
        for (std::size_t written = 0; written < size;) {
          const auto n = ::write(fd, bytes.data() + written, std::min<std::size_t>(1 << 20, size - written));
          if (n <= 0) {
            failed = true;
            break;
          }
          written += static_cast<std::size_t>(n);
        }
        if (::fsync(fd) != 0 || ::fsync(folderFd) != 0) failed = true;
        ::close(fd);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const PlainFigures figures{std::chrono::duration<double>(Clock::now() - start).count(),
                             processCpuSeconds() - cpuStart};
  ::close(folderFd);
  if (failed) throw std::runtime_error("cannot write a file");
  return figures;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string listed(const std::vector<double>& values, double count) {
  std::string text;
  for (const double seconds : values)
    text += fmt::format("{}{:.1f}", text.empty() ? "" : " / ", count / seconds);
  return text;
}

}  // namespace
}  // namespace kelmora

int main(int argc, char** argv) {
  using namespace kelmora;
  std::vector<unsigned> sizes{1'000, 10'000, 50'000};
  std::size_t perPhone = 25;
  std::size_t kib = 2048;
  std::size_t runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--photos=", 0) == 0) sizes = {static_cast<unsigned>(std::stoul(arg.substr(9)))};
    if (arg.rfind("--burst=", 0) == 0) perPhone = std::stoul(arg.substr(8));
    if (arg.rfind("--kib=", 0) == 0) kib = std::stoul(arg.substr(6));
    if (arg.rfind("--runs=", 0) == 0) runs = std::max<std::size_t>(1, std::stoul(arg.substr(7)));
  }
  const double count = static_cast<double>(perPhone * kPhones);
  // Ours and the plain writes run in this process, so both have these processors (taskset, cgroup).
  fmt::print("processors of this process: {}\n", ProcessInfo::activeProcessorCount());
  for (const unsigned existing : sizes) {
    std::vector<double> ours, plain, firstRounds, ourCpu, plainCpu;
    std::size_t problems = 0;
    for (std::size_t run = 0; run < runs; ++run) {
      const Figures figures = burst(existing, perPhone, kib * 1024);
      ours.push_back(figures.seconds);
      ourCpu.push_back(figures.cpuSeconds);
      firstRounds.push_back(figures.firstRoundSeconds);
      problems += figures.problems;
      const PlainFigures plainRun = plainWrites(kPhones, perPhone, kib * 1024);
      plain.push_back(plainRun.seconds);
      plainCpu.push_back(plainRun.cpuSeconds);
    }
    fmt::print(
        "{:>6} photos in the shooting | {} phones x {} photos of {} KiB: {:6.1f} photos/s (runs {}); "
        "{} fsync'd writers of the same files in this process {:6.1f} files/s (runs {}); ratio of medians "
        "{:4.2f}; first photo of each phone answered in {:.0f} ms (median); CPU per photo (the whole "
        "process, "
        "phones included) {:.1f} ms, of the plain writes {:.1f} ms (medians); problems {}\n",
        existing, kPhones, perPhone, kib, count / median(ours), listed(ours, count), kPhones,
        count / median(plain), listed(plain, count), median(plain) / median(ours), median(firstRounds) * 1000,
        median(ourCpu) * 1000 / count, median(plainCpu) * 1000 / count, problems);
    std::fflush(stdout);
  }
  return 0;
}
