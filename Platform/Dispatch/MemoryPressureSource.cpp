/*
 * Turns kernel text files into a pressure level and reports changes of that level. A timer tick
 * runs poll, which takes a reading, classifies it against the one before and posts an event when
 * the result differs from the stored level. Reading and parsing leave absent whatever they cannot
 * obtain, and classification then ignores that signal. The handle and the callbacks share one
 * State: the handle owns it, the callbacks hold it weakly. The level and the cancelled flag are
 * atomic because several threads touch them, while the previous reading stays on the polling
 * queue.
 */
#include "Platform/Dispatch/MemoryPressureSource.hpp"

#include <atomic>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTimer.hpp"

namespace kelmora {

std::string_view rawValue(MemoryPressureLevel level) {
  switch (level) {
    case MemoryPressureLevel::normal:
      return "normal";
    case MemoryPressureLevel::warning:
      return "warning";
    case MemoryPressureLevel::critical:
      return "critical";
  }
  // Reached only by a value outside the enumerators.
  return "normal";
}

MemoryPressureEvent MemoryPressureEvent::of(MemoryPressureLevel level) {
  return {level == MemoryPressureLevel::normal, level == MemoryPressureLevel::warning,
          level == MemoryPressureLevel::critical};
}

namespace {

// An unopenable file gives nullopt, an empty one an empty string. Reading through the stream to
// its end needs no file size, which /proc reports as zero.
std::optional<std::string> slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string_view trim(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  // For " 42\n" the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

template <class F>
void forEachLine(std::string_view text, F&& f) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    f(text.substr(0, end));
    // Needed for a last line without a newline: npos + 1 wraps to 0, so remove_prefix would drop
    // nothing and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::optional<std::int64_t> integer(std::string_view s) {
  s = trim(s);
  std::int64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "12x" is rejected rather than read as 12; an overflowing
  // number is rejected through ec.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> decimal(std::string_view s) {
  // from_chars for double is in g++ 12's library.
  double v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The cgroup v2 folder of this process ("0::<path>"), under the unified root of a pure or hybrid layout.
std::optional<std::filesystem::path> cgroupFolder(const MemoryPressureSource::Options& options) {
  const auto text = slurp(options.cgroupFile);
  if (!text) return std::nullopt;
  std::optional<std::string> relative;
  forEachLine(*text, [&](std::string_view line) {
    if (line.starts_with("0::")) relative = std::string(trim(line.substr(3)));
  });
  if (!relative) return std::nullopt;
  // The leading slash has to go, since appending an absolute path with / would replace the root
  // instead of extending it.
  const std::string rel = relative->starts_with('/') ? relative->substr(1) : *relative;
  for (const auto& root : {options.cgroupRoot, options.cgroupRoot / "unified"}) {
    const auto folder = rel.empty() ? root : root / rel;
    if (std::filesystem::exists(folder / "memory.events")) return folder;
  }
  return std::nullopt;
}

}  // namespace

bool MemoryPressureSource::parsePressure(std::string_view text, MemoryPressureReading& into) {
  bool any = false;
  forEachLine(text, [&](std::string_view line) {
    const bool some = line.starts_with("some "), full = line.starts_with("full ");
    if (!some && !full) return;
    const auto at = line.find("avg10=");
    if (at == std::string_view::npos) return;
    auto value = line.substr(at + 6);
    // From "some avg10=12.50 avg60=3.00" this keeps "12.50"; with no space after it, the rest of
    // the line is the value.
    value = value.substr(0, value.find(' '));
    if (const auto v = decimal(value)) {
      (some ? into.someAvg10 : into.fullAvg10) = *v;
      any = true;
    }
  });
  return any;
}

bool MemoryPressureSource::parseMemInfo(std::string_view text, MemoryPressureReading& into) {
  forEachLine(text, [&](std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto name = line.substr(0, colon);
    auto value = trim(line.substr(colon + 1));
    if (value.ends_with(" kB")) value.remove_suffix(3);
    if (name == "MemTotal") into.memTotalKiB = integer(value);
    if (name == "MemAvailable") into.memAvailableKiB = integer(value);
  });
  // True only when both fields were parsed; one alone gives no available fraction.
  return into.memTotalKiB && into.memAvailableKiB;
}

std::map<std::string, std::int64_t> MemoryPressureSource::parseMemoryEvents(std::string_view text) {
  std::map<std::string, std::int64_t> events;
  forEachLine(text, [&](std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return;
    if (const auto v = integer(line.substr(space + 1))) events[std::string(line.substr(0, space))] = *v;
  });
  return events;
}

MemoryPressureReading MemoryPressureSource::read(const Options& options) {
  MemoryPressureReading reading;
  if (const auto text = slurp(options.pressureFile)) parsePressure(*text, reading);
  if (const auto text = slurp(options.meminfoFile)) parseMemInfo(*text, reading);
  if (const auto folder = cgroupFolder(options)) {
    const auto max = slurp(*folder / "memory.max");
    // "max" means no limit, so only a numeric memory.max counts as one.
    reading.cgroupLimited = max && trim(*max) != "max" && integer(*max).has_value();
    if (const auto events = slurp(*folder / "memory.events")) reading.events = parseMemoryEvents(*events);
  }
  return reading;
}

MemoryPressureLevel MemoryPressureSource::classify(const MemoryPressureReading& current,
                                                   const MemoryPressureReading* previous) {
  using namespace MemoryPressureThresholds;
  // The counters are cumulative, so only a rise between two polls counts: oom_kill going from 3 to
  // 4 is critical once, and 4 to 4 at the next poll is not.
  const auto grew = [&](const char* name) {
    if (!current.cgroupLimited || !previous) return false;
    const auto now = current.events.find(name);
    const auto before = previous->events.find(name);
    return now != current.events.end() && before != previous->events.end() && now->second > before->second;
  };
  std::optional<double> available;
  if (current.memTotalKiB && current.memAvailableKiB && *current.memTotalKiB > 0) {
    available = static_cast<double>(*current.memAvailableKiB) / static_cast<double>(*current.memTotalKiB);
  }
  // Critical is tested first because its fractions also satisfy the warning test. With 600 of 8000
  // KiB available the fraction is 0.075, which is a warning; 300 gives 0.0375, which is critical.
  if ((current.fullAvg10 && *current.fullAvg10 >= criticalFullAvg10) ||
      (available && *available < criticalAvailableFraction) || grew("max") || grew("oom") ||
      grew("oom_kill")) {
    return MemoryPressureLevel::critical;
  }
  if ((current.someAvg10 && *current.someAvg10 >= warningSomeAvg10) ||
      (available && *available < warningAvailableFraction) || grew("high")) {
    return MemoryPressureLevel::warning;
  }
  return MemoryPressureLevel::normal;
}

struct MemoryPressureSource::State : std::enable_shared_from_this<MemoryPressureSource::State> {
  Handler handler;
  Options options;
  DispatchQueue queue = DispatchQueue::serial("app.kelmora.memory-pressure");
  DispatchTimer timer;
  std::atomic<bool> cancelled{false};
  std::atomic<MemoryPressureLevel> level{MemoryPressureLevel::normal};
  std::optional<MemoryPressureReading> last;  // on `queue` only

  void deliver(MemoryPressureEvent event) {
    DispatchQueue::main().async([weak = weak_from_this(), event] {
      const auto self = weak.lock();
      // Checked again on the main queue, as the source may have been cancelled while the event
      // waited there.
      if (!self || self->cancelled) return;
      self->handler(event);
    });
  }

  void poll() {
    if (cancelled) return;
    const MemoryPressureReading reading = options.reader ? options.reader() : read(options);
    const MemoryPressureLevel now = classify(reading, last ? &*last : nullptr);
    last = reading;
    // The exchange stores the new level and yields the old one, so the polls normal, warning,
    // warning, critical deliver two events.
    if (level.exchange(now) != now) deliver(MemoryPressureEvent::of(now));
  }
};

MemoryPressureSource::MemoryPressureSource(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<MemoryPressureSource> MemoryPressureSource::start(Handler handler, Options options) {
  auto state = std::make_shared<State>();
  state->handler = std::move(handler);
  state->options = std::move(options);
  // A zero or negative interval becomes 1 ms.
  const auto interval = std::max(state->options.interval, std::chrono::milliseconds(1));
  state->timer = DispatchTimer::start(
      state->queue, interval,
      [weak = std::weak_ptr<State>(state)] {
        // Weak because the state owns the timer; a strong capture here could keep the state alive
        // through its own timer.
        if (const auto self = weak.lock()) self->poll();
      },
      std::chrono::milliseconds(0));
  // make_unique cannot reach the private constructor.
  return std::unique_ptr<MemoryPressureSource>(new MemoryPressureSource(std::move(state)));
}

MemoryPressureSource::~MemoryPressureSource() {
  cancel();
}

void MemoryPressureSource::inject(MemoryPressureEvent event) {
  // Leaves the stored level alone, so currentLevel and the next poll's comparison ignore injected
  // events.
  if (!state_->cancelled) state_->deliver(event);
}

void MemoryPressureSource::cancel() {
  // Set before the timer is cancelled, so a poll starting in between returns at once.
  state_->cancelled = true;
  state_->timer.cancel();
}

MemoryPressureLevel MemoryPressureSource::currentLevel() const {
  return state_->level;
}

}  // namespace kelmora
