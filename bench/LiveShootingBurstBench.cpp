// Eight phones sending bursts of photos over TLS 1.3 on loopback into one live shooting that already
// holds 1,000 / 10,000 / 50,000 photos: the application's live side as it is wired (receiver, live
// bridge, coordinator, store with its group commit), scripted phones paired and joined, every photo
// answered "committed" only after the write that holds it is durable. Beside it, in the same run and the
// same temporary folder, eight threads (one per phone) write the same number of plain files of the same
// sizes with an fsync of each file and of the folder: what the disk does for those bytes, with the same
// parallelism and durability, when there is no shooting at all.
// Why this is fair: the phones are other devices. Their TLS encryption, framing and sending are the
// peer's work, and the plain writers have no peer at all, so the phones run in a child process of their
// own (forked before any thread exists), on processors of their own (`--phone-cpus`), and their CPU is
// counted apart. The computer's side (receiver, main queue, store and every pool it makes) and the plain
// writers run in this process on the desktop's processors (`--desktop-cpus`): the main thread pins itself
// there before the first pool exists, so each pool sizes itself from that set. Only this process's CPU
// is "ours".
// Each phone first sends one photo and waits for its answer, as in a shooting under way: that round,
// which pays what a process does once (the image libraries' start, its first buffers), is timed and
// printed on its own, and the burst that follows is the one compared. Runs of ours and of the plain
// writes alternate, who goes first taking turns, each started on a settled disk (a sync before its
// clock starts), three of each per size by default, and the medians are compared: one run of either
// moves by a third with the disk's write-back of the run before.
// After each run the shooting is read back from disk: every photo answered once, every one in
// shooting.json, every original byte-equal to what its phone sent. A shooting of a thousand photos and
// more answers its photos from its commit journal and writes shooting.json after the burst, out of the
// timed window: the store writes it before the read-back.
//   --photos=N     one size only (default 1000, 10000, 50000)
//   --burst=N      photos per phone (default 25)     --kib=N   size of each photo (default 2048)
//   --runs=N       runs of each per size (default 3)
//   --desktop-cpus=LIST, --phone-cpus=LIST   e.g. 8-11 and 12-14. By default, when this process may use
//                  more than four processors, the first four are the desktop's and the rest the phones';
//                  otherwise both share every processor (said so in the output). --phone-cpus=shared
//                  keeps the phones on the desktop's processors.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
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
constexpr std::size_t kDesktopProcessors = 4;

// ---- processor sets

std::vector<int> processorsOf(const cpu_set_t& set) {
  std::vector<int> list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) list.push_back(cpu);
  return list;
}

cpu_set_t setOf(const std::vector<int>& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : list) CPU_SET(cpu, &set);
  return set;
}

// "8-11,13" as taskset writes it.
std::vector<int> parseProcessors(const std::string& text) {
  std::vector<int> list;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    const auto dash = part.find('-');
    const int first = std::stoi(part.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
    for (int cpu = first; cpu <= last; ++cpu) list.push_back(cpu);
  }
  if (list.empty()) throw std::runtime_error("an empty processor list");
  return list;
}

std::string listedProcessors(const std::vector<int>& list) {
  std::string text;
  for (std::size_t i = 0; i < list.size();) {
    std::size_t j = i;
    while (j + 1 < list.size() && list[j + 1] == list[j] + 1) ++j;
    text += fmt::format("{}{}", text.empty() ? "" : ",", list[i]);
    if (j > i) text += fmt::format("-{}", list[j]);
    i = j + 1;
  }
  return text;
}

void pinCallingThread(const std::vector<int>& list) {
  const cpu_set_t set = setOf(list);
  if (::sched_setaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("cannot pin a thread");
}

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

// Now on the monotonic clock, for a profiler's time filter.
std::string monotonic() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return fmt::format("{}.{:06}", now.tv_sec, now.tv_nsec / 1000);
}

// CPU time of this whole process (every thread), user and system.
double processCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What every phone sends: the same on both sides of the pipe, so the computer's side can check the disk
// against it without the bytes crossing.
std::string phoneDevice(std::size_t p) {
  return fmt::format("BURST-PHONE-{}", p);
}
std::string photoIdentity(std::size_t p, std::size_t i) {
  return fmt::format("{}-{}", phoneDevice(p), i);
}
std::string photoFilename(std::size_t p, std::size_t i) {
  return fmt::format("BURST_{}_{:04}.HEIC", p, i);
}
std::vector<std::uint8_t> photoBytes(std::size_t p, std::size_t i, std::size_t size) {
  return test::seededBytes(size, static_cast<std::uint32_t>(p * 100'000 + i));
}

// ---- the phones' process: commands in lines on one pipe, answers in lines on the other

// One line from `fd`; none at the end of the pipe.
std::optional<std::string> readLine(int fd) {
  std::string line;
  char c = 0;
  while (true) {
    const auto n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line.empty() ? std::nullopt : std::optional(line);
    if (c == '\n') return line;
    line += c;
  }
}

void writeLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  for (std::size_t written = 0; written < text.size();) {
    const auto n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

// Per phone, the photos it sends in order.
using Photos = std::vector<std::vector<std::pair<LiveShootingPhotoHeaderPayload, std::vector<std::uint8_t>>>>;

// Sends `photos` from a thread per phone, each of which then waits (blocked, not polling) for one
// result per photo it sent; the results are added to `results`, per phone.
void sendAndAwait(const std::vector<std::shared_ptr<ScriptedPhone>>& phones, const Photos& photos,
                  std::vector<std::vector<LiveShootingPhotoResultPayload>>& results) {
  std::atomic<bool> failed{false};
  std::vector<std::thread> senders;
  for (std::size_t p = 0; p < phones.size(); ++p) {
    senders.emplace_back([&, p] {
      for (const auto& [header, bytes] : photos[p]) {
        if (!phones[p]->sendLivePhoto(header, bytes)) failed = true;
      }
      for (std::size_t i = 0; i < photos[p].size() && !failed; ++i) {
        auto result = phones[p]->waitForPhotoResult(600s);
        if (!result)
          failed = true;
        else
          results[p].push_back(std::move(*result));
      }
    });
  }
  for (auto& sender : senders) sender.join();
  if (failed) throw std::runtime_error("a photo could not be sent, or its result did not come or decode");
}

// The phones' side of one run. "join PORT SESSION PERPHONE SIZE" pairs and joins eight phones; "first"
// sends each phone's first photo; "burst" sends the rest, answering with the seconds from its first
// header to its last answer, this process's CPU seconds meanwhile and the count of photos not answered
// "committed" exactly once; "close" ends the run; "quit" (or the pipe's end) the process.
struct PhonesRun {
  UUID id;
  std::size_t perPhone = 0;
  std::vector<std::shared_ptr<ScriptedPhone>> phones;
  Photos firstRound, bursts;
  std::vector<std::vector<LiveShootingPhotoResultPayload>> results;
  std::map<std::string, int> expected;  // photo ID, answers "committed"

  void join(std::uint16_t port, std::size_t size) {
    for (std::size_t p = 0; p < kPhones; ++p) {
      ScriptedPhone::Options options;
      options.deviceID = phoneDevice(p);
      options.deviceName = "Phone " + options.deviceID;
      options.keepLivePushes = false;
      options.chunkSize = 256 * 1024;
      auto phone = test::connectPairedPhone(port, std::move(options));
      if (!phone || !phone->join(id)) throw std::runtime_error("a phone did not pair and join");
      phones.push_back(std::move(phone));
    }
    firstRound.assign(kPhones, {});
    bursts.assign(kPhones, {});
    results.assign(kPhones, {});
    for (std::size_t p = 0; p < kPhones; ++p) {
      for (std::size_t i = 0; i <= perPhone; ++i) {
        auto bytes = photoBytes(p, i, size);
        auto header = phones[p]->makeLiveHeader(id, photoFilename(p, i), bytes.size(), photoIdentity(p, i));
        expected[LiveShootingPhotoIdentity::photoID(id, phoneDevice(p), photoIdentity(p, i))] = 0;
        (i == 0 ? firstRound : bursts)[p].emplace_back(std::move(header), std::move(bytes));
      }
    }
  }

  std::size_t problems() {
    std::size_t count = 0;
    for (const auto& phoneResults : results) {
      for (const auto& result : phoneResults) {
        const auto found = expected.find(result.photoID);
        if (found != expected.end() && result.result == LiveShootingPhotoAck::received &&
            result.reason == "committed")
          ++found->second;
        else
          ++count;
      }
    }
    for (const auto& [photoID, answers] : expected)
      if (answers != 1) ++count;
    return count;
  }
};

[[noreturn]] void servePhones(int commands, int answers) {
  std::optional<PhonesRun> run;
  while (const auto line = readLine(commands)) {
    std::istringstream in(*line);
    std::string command;
    in >> command;
    try {
      if (command == "join") {
        std::string session;
        std::uint16_t port = 0;
        std::size_t size = 0;
        run.emplace();
        in >> port >> session >> run->perPhone >> size;
        run->id = *UUID::parse(session);
        run->join(port, size);
        writeLine(answers, "ok");
      } else if (command == "first") {
        const auto start = Clock::now();
        sendAndAwait(run->phones, run->firstRound, run->results);
        writeLine(answers, fmt::format("ok {}", std::chrono::duration<double>(Clock::now() - start).count()));
      } else if (command == "burst") {
        const double cpuStart = processCpuSeconds();
        const auto start = Clock::now();
        sendAndAwait(run->phones, run->bursts, run->results);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = processCpuSeconds() - cpuStart;
        writeLine(answers, fmt::format("ok {} {} {}", seconds, cpu, run->problems()));
      } else if (command == "close") {
        for (auto& phone : run->phones) phone->close();
        run.reset();
        writeLine(answers, "ok");
      } else {
        break;
      }
    } catch (const std::exception& error) {
      writeLine(answers, fmt::format("error {}", error.what()));
    }
  }
  std::fflush(stdout);
  ::_exit(0);
}

// The computer's end of the pipes to the phones' process.
struct PhonesProcess {
  pid_t pid = -1;
  int commands = -1;
  int answers = -1;

  // Forks the phones' process, pinned to `processors`. Before this process makes its first thread.
  explicit PhonesProcess(const std::vector<int>& processors) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) throw std::runtime_error("no pipe");
    pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot fork");
    if (pid == 0) {
      ::close(down[1]);
      ::close(up[0]);
      pinCallingThread(processors);
      servePhones(down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    commands = down[1];
    answers = up[0];
  }
  ~PhonesProcess() {
    writeLine(commands, "quit");
    ::close(commands);
    ::close(answers);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }

  // Sends `command` and runs the computer's main queue until the phones answer; the answer's words after
  // "ok".
  std::vector<std::string> ask(const std::string& command) {
    writeLine(commands, command);
    const bool answered = MainQueue::runUntil(
        [&] {
          pollfd readable{answers, POLLIN, 0};
          return ::poll(&readable, 1, 0) > 0;
        },
        900s);
    if (!answered) throw std::runtime_error("the phones did not answer " + command);
    const auto line = readLine(answers);
    if (!line) throw std::runtime_error("the phones' process ended");
    std::istringstream in(*line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty() || words[0] != "ok") throw std::runtime_error("the phones: " + *line);
    words.erase(words.begin());
    return words;
  }
};

struct Figures {
  double seconds = 0;
  double firstRoundSeconds = 0;  // one photo from each phone, before the burst
  double cpuSeconds = 0;         // of this process (the computer's side) during the burst
  double phoneCpuSeconds = 0;    // of the phones' process during the burst
  std::size_t problems = 0;
};

// One run: the wall time of the burst from its first header to its last answer (as the phones see it),
// the time of the round before it, and the count of photos (of both) that were not answered "committed"
// exactly once or are missing or different on disk.
Figures burst(PhonesProcess& phones, unsigned existing, std::size_t perPhone, std::size_t size) {
  Sandbox sandbox;
  const fs::path library = sandbox.root / "Library";
  auto seed = fixture::plainShooting(existing);
  seed.state = LiveShootingLifecycle::active;
  test::placeShooting(library, seed);
  const UUID id = seed.sessionID;
  test::LiveReceiverHarness receiver(library, library / "staging");
  if (!receiver.listening()) throw std::runtime_error("no listener");

  phones.ask(fmt::format("join {} {} {} {}", receiver.port(), id.string(), perPhone, size));
  Figures figures;
  figures.firstRoundSeconds = std::stod(phones.ask("first").at(0));
  // Each side starts on a settled disk: what the setup left dirty is not the burst's to write.
  ::sync();
  const double cpuStart = processCpuSeconds();
  const std::string windowStart = monotonic();
  const auto answer = phones.ask("burst");
  figures.cpuSeconds = processCpuSeconds() - cpuStart;
  std::fprintf(stderr, "burst window (CLOCK_MONOTONIC) %s,%s\n", windowStart.c_str(), monotonic().c_str());
  figures.seconds = std::stod(answer.at(0));
  figures.phoneCpuSeconds = std::stod(answer.at(1));
  figures.problems = std::stoul(answer.at(2));

  // Every photo was answered once it was durable, in the record or in its commit journal; the record
  // itself is read back once the store wrote what it had left to write.
  receiver.store().flushWrites();
  const auto disk = test::readShootingFile(library / "Shootings" / id.string() / "shooting.json");
  if (!disk) throw std::runtime_error("shooting.json does not decode");
  if (disk->photos.size() != existing + kPhones * (perPhone + 1)) ++figures.problems;
  std::map<std::string, const LiveShootingPhoto*> stored;
  for (const auto& photo : disk->photos) stored[photo.photoID] = &photo;
  for (std::size_t p = 0; p < kPhones; ++p) {
    for (std::size_t i = 0; i <= perPhone; ++i) {
      const auto found =
          stored.find(LiveShootingPhotoIdentity::photoID(id, phoneDevice(p), photoIdentity(p, i)));
      if (found == stored.end() || !found->second->relativeOriginalPath() ||
          test::fileBytes(library / "Shootings" / id.string() / *found->second->relativeOriginalPath()) !=
              photoBytes(p, i, size))
        ++figures.problems;
    }
  }
  phones.ask("close");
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
  ::sync();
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
  std::optional<std::string> desktopText, phoneText;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--photos=", 0) == 0) sizes = {static_cast<unsigned>(std::stoul(arg.substr(9)))};
    if (arg.rfind("--burst=", 0) == 0) perPhone = std::stoul(arg.substr(8));
    if (arg.rfind("--kib=", 0) == 0) kib = std::stoul(arg.substr(6));
    if (arg.rfind("--runs=", 0) == 0) runs = std::max<std::size_t>(1, std::stoul(arg.substr(7)));
    if (arg.rfind("--desktop-cpus=", 0) == 0) desktopText = arg.substr(15);
    if (arg.rfind("--phone-cpus=", 0) == 0) phoneText = arg.substr(13);
  }
  // The split is made from the process's mask before any thread exists: the phones' process is forked
  // from a single-threaded process, and every pool of ours is made after the main thread pinned itself.
  cpu_set_t granted;
  CPU_ZERO(&granted);
  ::sched_getaffinity(0, sizeof granted, &granted);
  const std::vector<int> all = processorsOf(granted);
  std::vector<int> desktop =
      desktopText ? parseProcessors(*desktopText)
                  : std::vector<int>(all.begin(), all.begin() + std::min(all.size(), kDesktopProcessors));
  std::vector<int> phoneSet;
  if (phoneText && *phoneText != "shared") {
    phoneSet = parseProcessors(*phoneText);
  } else if (!phoneText) {
    for (const int cpu : all)
      if (std::find(desktop.begin(), desktop.end(), cpu) == desktop.end()) phoneSet.push_back(cpu);
  }
  const bool shared = phoneSet.empty();
  if (shared) phoneSet = desktop;
  PhonesProcess phones(phoneSet);
  pinCallingThread(desktop);

  const double count = static_cast<double>(perPhone * kPhones);
  fmt::print(
      "desktop processors {} (ours and the plain writers; pools see {}), phone processors {}{}\n",
      listedProcessors(desktop), ProcessInfo::activeProcessorCount(), listedProcessors(phoneSet),
      shared ? " (shared with the desktop: the phones' work competes with ours, so the ratio is low)" : "");
  std::fflush(stdout);
  for (const unsigned existing : sizes) {
    std::vector<double> ours, plain, firstRounds, ourCpu, phoneCpu, plainCpu;
    std::size_t problems = 0;
    for (std::size_t run = 0; run < runs; ++run) {
      const auto runOurs = [&] {
        const Figures figures = burst(phones, existing, perPhone, kib * 1024);
        ours.push_back(figures.seconds);
        ourCpu.push_back(figures.cpuSeconds);
        phoneCpu.push_back(figures.phoneCpuSeconds);
        firstRounds.push_back(figures.firstRoundSeconds);
        problems += figures.problems;
      };
      const auto runPlain = [&] {
        const PlainFigures plainRun = plainWrites(kPhones, perPhone, kib * 1024);
        plain.push_back(plainRun.seconds);
        plainCpu.push_back(plainRun.cpuSeconds);
      };
      // Who goes first alternates, so that neither side always meets the other's leftover write-back.
      if (run % 2 == 0) {
        runOurs();
        runPlain();
      } else {
        runPlain();
        runOurs();
      }
    }
    fmt::print(
        "{:>6} photos in the shooting | {} phones x {} photos of {} KiB: {:6.1f} photos/s (runs {}); "
        "anchor: {} threads writing the same files in 1 MiB blocks, each file and its folder fsync'd "
        "{:6.1f} files/s (runs {}); ratio of medians {:4.2f}; first "
        "photo of each phone answered in {:.0f} ms (median); CPU per photo of the computer's side {:.1f} ms, "
        "of the plain writers {:.1f} ms, of the phones (not ours) {:.1f} ms (medians); problems {}\n",
        existing, kPhones, perPhone, kib, count / median(ours), listed(ours, count), kPhones,
        count / median(plain), listed(plain, count), median(plain) / median(ours), median(firstRounds) * 1000,
        median(ourCpu) * 1000 / count, median(plainCpu) * 1000 / count, median(phoneCpu) * 1000 / count,
        problems);
    std::fflush(stdout);
  }
  return 0;
}
