#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

enum class MemoryPressureLevel { normal, warning, critical };
std::string_view rawValue(MemoryPressureLevel level);

// The levels one event carries; a handler runs the steps of each.
struct MemoryPressureEvent {
  bool normal = false;
  bool warning = false;
  bool critical = false;
  static MemoryPressureEvent of(MemoryPressureLevel level);
  friend bool operator==(const MemoryPressureEvent&, const MemoryPressureEvent&) = default;
};

// What the kernel says about memory at one moment. Absent values were not readable.
struct MemoryPressureReading {
  std::optional<double> someAvg10;  // PSI: % of the last 10 s some task stalled on memory
  std::optional<double> fullAvg10;  // PSI: % of the last 10 s all tasks stalled on memory
  std::optional<std::int64_t> memTotalKiB;
  std::optional<std::int64_t> memAvailableKiB;
  bool cgroupLimited = false;  // the process's cgroup v2 has a memory.max below "max"
  std::map<std::string, std::int64_t>
      events;  // its memory.events counters ("high", "max", "oom", "oom_kill")
};

// The thresholds between the levels; our own, from what desktop memory monitors use.
namespace MemoryPressureThresholds {
inline constexpr double warningSomeAvg10 = 10.0;
inline constexpr double criticalFullAvg10 = 10.0;
inline constexpr double warningAvailableFraction = 0.10;
inline constexpr double criticalAvailableFraction = 0.05;
}  // namespace MemoryPressureThresholds

// The system's memory pressure as normal, warning or critical: PSI (/proc/pressure/memory) and
// MemAvailable of /proc/meminfo, and, when the process's cgroup v2 has a memory limit, growth of its
// memory.events counters ("high" warns, "max", "oom" and "oom_kill" are critical). It polls on a
// background queue of its own and delivers an event on the main queue each time the level changes
// (starting from normal). Events can be injected, as if the system had sent them.
//
// The handle owns the source: destroying or cancelling it stops the polls, and no event is delivered
// after cancel returns on the main thread.
class MemoryPressureSource {
 public:
  using Handler = std::function<void(MemoryPressureEvent)>;
  struct Options {
    std::chrono::milliseconds interval{2000};
    // Where the readings come from; tests pass their own. Empty: the files below.
    std::function<MemoryPressureReading()> reader;
    std::filesystem::path pressureFile = "/proc/pressure/memory";
    std::filesystem::path meminfoFile = "/proc/meminfo";
    std::filesystem::path cgroupFile = "/proc/self/cgroup";
    std::filesystem::path cgroupRoot = "/sys/fs/cgroup";
  };

  // Starts polling; `handler` runs on the main queue.
  static std::unique_ptr<MemoryPressureSource> start(Handler handler, Options options);
  static std::unique_ptr<MemoryPressureSource> start(Handler handler) {
    return start(std::move(handler), Options{});
  }
  ~MemoryPressureSource();
  MemoryPressureSource(const MemoryPressureSource&) = delete;
  MemoryPressureSource& operator=(const MemoryPressureSource&) = delete;

  // Delivers `event` on the main queue as the system's would be. Any thread.
  void inject(MemoryPressureEvent event);
  void cancel();
  // The level of the last poll. Any thread.
  MemoryPressureLevel currentLevel() const;

  // Pure parts, for tests and diagnostics.
  static MemoryPressureReading read(const Options& options);
  static bool parsePressure(std::string_view text, MemoryPressureReading& into);
  static bool parseMemInfo(std::string_view text, MemoryPressureReading& into);
  static std::map<std::string, std::int64_t> parseMemoryEvents(std::string_view text);
  // The level of `current`; counters compare against `previous` (none: no growth).
  static MemoryPressureLevel classify(const MemoryPressureReading& current,
                                      const MemoryPressureReading* previous);

 private:
  struct State;
  explicit MemoryPressureSource(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace kelmora
