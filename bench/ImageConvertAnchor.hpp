#pragma once
// The in-process references the conversion benches set beside our runs: the same work written directly
// against libvips (and libheif, LibRaw) in this process, with the library settings the application
// starts with (imageio::ensureStarted), the same output format and quality and the same durability (a
// temporary file, fsync, rename), run as many at a time as our batch runs jobs. Also the process's own
// peak memory and thread count, which both sides print.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kelmora::bench {

// Writes `bytes` to `path` as our publication does: a temporary file beside it, fsync, rename.
inline bool writeDurably(const std::filesystem::path& path, const void* data, std::size_t size) {
  const std::filesystem::path temp = path.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  if (::close(fd) != 0 || !synced) return false;
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

// The process's peak resident memory so far, in MiB.
inline double processPeakMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The processor time the whole process has used so far, user and system, in seconds: beside the wall
// time, a figure that the machine's other load moves much less.
inline double processCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A number field of /proc/self/status ("Threads:", "VmRSS:" in KiB); 0 when absent.
inline long statusField(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = name;
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return 0;
}

inline int currentThreadCount() {
  return static_cast<int>(statusField("Threads:"));
}

// The process's resident memory now, in MiB: subtracted from the peak, what a run added to it.
inline double residentMiB() {
  return static_cast<double>(statusField("VmRSS:")) / 1024.0;
}

// Samples the process's thread count every few milliseconds while it lives; `peak()` is the most seen.
class ThreadCountSampler {
 public:
  ThreadCountSampler()
      : thread_([this] {
          while (!stop_) {
            const int now = currentThreadCount() - 1;  // not counting the sampler itself
            if (now > peak_) peak_ = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~ThreadCountSampler() {
    stop_ = true;
    thread_.join();
  }
  int peak() const { return peak_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> peak_{0};
  std::thread thread_;
};

// Runs `work(i)` for i in [0, count) on `workers` threads, each taking the next index; the wall time in
// seconds, negative when any call failed.
inline double runAtOnce(std::size_t count, std::size_t workers,
                        const std::function<bool(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < std::max<std::size_t>(workers, 1); ++w) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) {
        if (!work(i)) failed = true;
      }
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return failed ? -seconds : seconds;
}

}  // namespace kelmora::bench
