#pragma once
// A process-wide hook through which a measuring harness times the steps of a conversion. Unset (the normal
// state) it costs one look at the hook per step: no clock is read and no event is built.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace kelmora {

namespace ImageConvertBenchmarkProbe {

struct Event {
  std::string phase;
  double durationSeconds = 0.0;  // 0 for a noted fact
  std::map<std::string, std::string> detail;
};

using Hook = std::function<void(const Event&)>;

// Set and read from any thread: the hook is held in a SharedSlot, so a conversion on a worker sees either
// the old or the new function, never a torn one. The hook is called on the measuring thread
// and must return quickly.
void setOnEvent(Hook hook);
void clearOnEvent();
std::shared_ptr<const Hook> onEvent();

// Sends a fact with duration 0 when a hook is set.
void note(const std::string& phase, std::map<std::string, std::string> detail = {});

// Runs `step` once and, when a hook was set before and is still set after, sends one event with its
// duration. A step that throws sends nothing; the exception passes through. `makeDetail` is only called
// when an event is sent, so no detail text is formatted without a hook.
template <typename Step, typename MakeDetail>
auto measure(const std::string& phase, MakeDetail&& makeDetail, Step&& step) -> decltype(step()) {
  if (!onEvent()) return step();
  const auto start = std::chrono::steady_clock::now();
  if constexpr (std::is_void_v<decltype(step())>) {
    step();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (auto hook = onEvent())
      (*hook)(Event{phase, std::chrono::duration<double>(elapsed).count(), makeDetail()});
  } else {
    auto result = step();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (auto hook = onEvent())
      (*hook)(Event{phase, std::chrono::duration<double>(elapsed).count(), makeDetail()});
    return result;
  }
}

template <typename Step>
auto measure(const std::string& phase, Step&& step) -> decltype(step()) {
  return measure(
      phase, [] { return std::map<std::string, std::string>{}; }, std::forward<Step>(step));
}

}  // namespace ImageConvertBenchmarkProbe

}  // namespace kelmora
