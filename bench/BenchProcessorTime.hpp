#pragma once

// Processor time beside a link bench's throughput: the whole process's (every thread, user and system)
// over the timed part of each iteration, reported per unit of bytes moved, so that a ratio that only
// swings with the machine's load shows apart from one whose work grew.

#include <sys/resource.h>

#include <string>
#include <utility>

#include <benchmark/benchmark.h>

namespace kelmora::bench {

class BenchProcessorTime {
 public:
  // Reported as the counter `name`, in seconds per `unitBytes` moved.
  explicit BenchProcessorTime(std::string name = "cpu_s_per_GB", double unitBytes = 1e9)
      : name_(std::move(name)), unitBytes_(unitBytes) {}

  // The whole process's processor time so far, in seconds.
  static double processSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }

  void begin() { startedAt_ = processSeconds(); }
  void end() { spent_ += processSeconds() - startedAt_; }
  void report(benchmark::State& state, double bytesPerIteration) const {
    const double units = static_cast<double>(state.iterations()) * bytesPerIteration / unitBytes_;
    if (units > 0) state.counters[name_] = spent_ / units;
  }

 private:
  std::string name_;
  double unitBytes_;
  double startedAt_ = 0;
  double spent_ = 0;
};

}  // namespace kelmora::bench
