#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The diagnostic call trace of the photo pipeline: nested spans of method calls per trace and photo,
// bridged across asynchronous hops, with a call-tree dump and a stall snapshot naming the method active
// during a main-thread stall. Inert in this application: spans are not kept, dumps write nothing, and
// the stall snapshot is a fixed placeholder. Any thread.
namespace kelmora::PhotoCallTrace {

enum class Result { success, cancelled, discarded, failed, skipped };

// The case name.
std::string_view rawValue(Result result);
// The result of exactly a case name (letter case matters); none otherwise.
std::optional<Result> resultFromRawValue(std::string_view text);

struct Handle {
  std::uint64_t spanID = 0;
  std::string traceID;
  friend bool operator==(const Handle&, const Handle&) = default;
};

struct AsyncBridge {
  std::string traceID;
  std::string photoID;
  std::optional<std::uint64_t> parentSpanID;
  int depth = 0;
  friend bool operator==(const AsyncBridge&, const AsyncBridge&) = default;
};

struct StallSnapshot {
  std::string activeMethod;
  std::optional<std::uint64_t> activeSpanID;
  std::string callPath;
  std::string attribution;
  std::string waitingOn;
  std::string lastKnownContext;
  friend bool operator==(const StallSnapshot&, const StallSnapshot&) = default;
};

// One span as a live trace would keep it.
struct SpanRecord {
  SpanRecord(std::uint64_t spanID, std::string traceID, std::string photoID,
             std::optional<std::uint64_t> parentSpanID, int depth, std::string method, bool sync,
             std::string detail, std::string threadAtStart, std::string queueAtStart, bool mainAtStart)
      : spanID(spanID),
        traceID(std::move(traceID)),
        photoID(std::move(photoID)),
        parentSpanID(parentSpanID),
        depth(depth),
        method(std::move(method)),
        sync(sync),
        start(std::chrono::steady_clock::now()),
        detail(std::move(detail)),
        threadAtStart(std::move(threadAtStart)),
        queueAtStart(std::move(queueAtStart)),
        mainAtStart(mainAtStart) {}

  const std::uint64_t spanID;
  const std::string traceID;
  const std::string photoID;
  const std::optional<std::uint64_t> parentSpanID;
  const int depth;
  const std::string method;
  const bool sync;
  const std::chrono::steady_clock::time_point start;
  std::optional<std::chrono::steady_clock::time_point> end;
  std::optional<std::int64_t> durationMs;
  Result result = Result::success;
  std::string detail;
  std::string waitingOn = "-";
  std::string threadAtStart;
  std::string queueAtStart;
  bool mainAtStart;
};

// A span handle: span 0 and the empty trace identifier.
inline Handle begin(std::string_view /*method*/, std::optional<std::string_view> /*traceID*/,
                    std::optional<std::string_view> /*photoID*/,
                    std::optional<std::uint64_t> /*parentSpanID*/, bool /*sync*/,
                    std::string_view /*detail*/) {
  return Handle{};
}
inline void end(const Handle&, Result, std::string_view /*detail*/) {}
inline void noteWaiting(const Handle&, std::string_view /*resource*/) {}
inline void clearWaiting(const Handle&) {}
inline void noteLastKnownContext(std::string_view) {}
inline void enterAsync(const std::optional<AsyncBridge>&) {}
inline void leaveAsync() {}
inline std::optional<AsyncBridge> current() {
  return std::nullopt;
}
inline std::vector<SpanRecord> spans(std::string_view /*traceID*/) {
  return {};
}
inline void dumpCallTree(std::string_view /*traceID*/) {}
inline void dumpMainThreadSummary(std::string_view /*traceID*/, std::int64_t /*observedStalls*/,
                                  std::int64_t /*maxStallMs*/, const StallSnapshot&) {}

// The placeholder snapshot: nothing known but the caller's context ("idle" when none is given).
StallSnapshot mainThreadStallSnapshot(std::optional<std::string_view> lastKnownContext);

}  // namespace kelmora::PhotoCallTrace
