#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"

// The diagnostic trace of one photo's way through the computer (receipt, commit, metadata, attributes,
// white balance, thumbnail, RAW development, viewer), with its milestones, stall figures and render and
// cache counters. Inert in this application: callers keep their calls, and nothing is kept or logged,
// so the hooks cost nothing and cannot fail. Any thread.
namespace kelmora::MacPhotoPipelineTrace {

enum class Event { start, end, queued, waiting, cancelled, failed, skipped, mark };

// The case name.
std::string_view rawValue(Event event);
// The event of exactly a case name (letter case matters); none otherwise.
std::optional<Event> eventFromRawValue(std::string_view text);

// The record one trace would keep; durations and times in whole milliseconds. Guarded by `lock`.
struct Session {
  Session(std::string traceID, std::string sessionID, std::string captureID, std::string photoID,
          std::int64_t bytes, std::chrono::steady_clock::time_point start, bool acceptsActiveEvents)
      : traceID(std::move(traceID)),
        sessionID(std::move(sessionID)),
        captureID(std::move(captureID)),
        photoID(std::move(photoID)),
        bytes(bytes),
        start(start),
        acceptsActiveEvents(acceptsActiveEvents) {}

  const std::string traceID;
  const std::string sessionID;
  std::string captureID;
  std::string photoID;
  const std::int64_t bytes;
  const std::chrono::steady_clock::time_point start;
  std::optional<std::int64_t> receiveMs, commitMs, metadataMs, attributeMs, whiteBalanceMs, thumbnailMs,
      rawDevelopmentMs, viewerProxyMs, viewerCommitMs;
  std::optional<std::int64_t> timeToFirstVisibleMs, timeToViewerReadyMs, timeToSettledMs;
  std::int64_t mainThreadStallCount = 0, mainThreadStallMaxMs = 0;
  std::int64_t rawRenderCount = 0, zoomRenderCount = 0, peakConcurrentRenders = 0, cancelledRenders = 0,
               discardedRenders = 0;
  std::int64_t cacheHits = 0, cacheMisses = 0;
  std::string status = "open";
  bool acceptsActiveEvents;
  std::optional<std::string> selectSkippedReason;
  std::int64_t concurrentRenders = 0;  // renders running now; the trace's own bookkeeping
  std::mutex lock;
};

// What one stage reported; every field but the trace, stage and event may be left out.
struct StageEvent {
  std::string_view traceID{};
  std::string_view stage{};
  Event event = Event::mark;
  std::optional<std::string_view> photoID{}, sessionID{}, captureID{};
  std::optional<std::int64_t> durationMs{}, queueWaitMs{}, executionMs{};
  std::optional<std::string_view> parentStage{}, operationID{};
  std::string_view detail{};
};

// What one RAW render reported.
struct RawRenderNote {
  std::string_view traceID{}, operationID{};
  Event event = Event::mark;
  std::string_view trigger{}, target{}, requestedPx{}, actualPx{}, wbSource{}, mode{};
  std::optional<std::int64_t> queueWaitMs{}, executionMs{};
  std::string_view detail{};
};

// The trace identifier of a new trace: the empty text.
inline std::string begin(const UUID&, std::string_view /*captureID*/, std::string_view /*photoID*/,
                         std::int64_t /*bytes*/) {
  return {};
}
inline void bind(std::string_view, std::optional<std::string_view> /*photoID*/,
                 std::optional<std::string_view> /*captureID*/) {}
inline void event(const StageEvent&) {}
inline void mark(std::string_view /*traceID*/, std::string_view /*milestone*/, std::optional<std::int64_t>,
                 std::string_view /*detail*/) {}
inline void noteRawRender(const RawRenderNote&) {}
inline void noteStall(std::string_view /*photoID*/, std::int64_t /*durationMs*/,
                      std::string_view /*context*/) {}
inline void noteStallPeak(std::string_view /*photoID*/, std::int64_t /*durationMs*/) {}
inline void summarize(std::string_view /*traceID*/, std::optional<std::string_view> /*status*/) {}
// No trace is ever kept, so there is nothing to look up.
inline Session* session(std::string_view /*traceID*/) {
  return nullptr;
}
inline std::optional<std::string> traceIDForPhoto(std::string_view) {
  return std::nullopt;
}
inline std::optional<std::string> traceIDForCapture(std::string_view) {
  return std::nullopt;
}

}  // namespace kelmora::MacPhotoPipelineTrace

// The context of one RAW render (trigger, target, white-balance source, mode, size), so renders could be
// attributed to a trace. Inert like the trace: nothing is pushed, `current` is always none.
namespace kelmora::MacPhotoPipelineRawScope {

struct Context {
  std::string traceID, photoID, operationID, trigger, target, wbSource, mode, requestedPx;
  friend bool operator==(const Context&, const Context&) = default;
};

inline void push(const Context&) {}
inline void pop() {}
inline std::optional<Context> current() {
  return std::nullopt;
}

}  // namespace kelmora::MacPhotoPipelineRawScope
