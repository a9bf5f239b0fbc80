#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// The fixed numbers of the phone's chunked live upload. Sizes in bytes, times in milliseconds.
namespace LiveTransferPipeline {

inline constexpr std::int64_t chunkBytes = 1048576;
inline constexpr int maxInFlightChunks = 8;
inline constexpr int mediaMaxInFlightChunks = 4;
inline constexpr std::int64_t uiProgressMinIntervalMs = 250;
inline constexpr std::int64_t uiProgressMinBytes = 2097152;
inline constexpr std::int64_t refillGapWarnMs = 500;

// The first and the last update are always published; between them one is due after enough bytes or time.
constexpr bool shouldPublishUIProgress(std::int64_t bytesSinceLastPublish, std::int64_t msSinceLastPublish,
                                       bool isFirst, bool isLast) {
  return isFirst || isLast || bytesSinceLastPublish >= uiProgressMinBytes ||
         msSinceLastPublish >= uiProgressMinIntervalMs;
}
// KiB per second, rounded half away from zero; 0 for no bytes or no time.
std::int64_t effectiveKBps(std::int64_t bytes, std::int64_t durationMs);

}  // namespace LiveTransferPipeline

namespace LiveTransferStallPolicy {

inline constexpr std::int64_t noProgressLimitMs = 45000;
inline constexpr std::int64_t ackWaitLimitMs = 90000;
inline constexpr std::int64_t retryBackoffMs = 1500;
inline constexpr int maxAutomaticStallRetries = 3;
inline constexpr std::int64_t watchdogTickMs = 2000;

constexpr bool uploadStalled(std::int64_t idleMs, std::int64_t limitMs) {
  return idleMs >= limitMs;
}
constexpr bool ackStalled(std::int64_t idleMs, std::int64_t limitMs) {
  return idleMs >= limitMs;
}
// `attempt` counts the automatic retries already made.
constexpr bool shouldRetryAfterStall(int attempt, int maxAttempts) {
  return attempt >= 0 && attempt < maxAttempts;
}

}  // namespace LiveTransferStallPolicy

// Counters of one photo's upload, handed to the trace summary.
struct LiveTransferUploadMetrics {
  std::int64_t chunkBytes = 0;
  int maxInFlight = 0;
  int completions = 0;
  std::int64_t peakGapMs = 0;
  int gapWarnCount = 0;

  // `inFlight`: chunks in flight after one more was put in flight.
  void noteQueued(int inFlight) {
    if (inFlight > maxInFlight) maxInFlight = inFlight;
  }
  // `gapMs`: the refill gap measured at a chunk completion.
  void noteCompletion(std::int64_t gapMs) {
    ++completions;
    if (gapMs > peakGapMs) peakGapMs = gapMs;
    if (gapMs >= LiveTransferPipeline::refillGapWarnMs) ++gapWarnCount;
  }

  friend bool operator==(const LiveTransferUploadMetrics&, const LiveTransferUploadMetrics&) = default;
};

// Hooks where a build that profiles uploads records its stages; this one records nothing.
namespace LiveTransferTrace {

inline void stage(std::string_view, std::string_view, std::optional<std::int64_t>, std::string_view) {}
inline void summary(std::string_view, std::int64_t, std::optional<std::int64_t>, std::optional<std::int64_t>,
                    std::optional<std::int64_t>, std::optional<std::int64_t>, std::string_view,
                    const std::optional<LiveTransferUploadMetrics>&, std::optional<std::int64_t>) {}

}  // namespace LiveTransferTrace

// Progress of sending a batch of media. `bytesTotal` of 0 or less means not known.
struct LiveMediaTransferProgress {
  int mediaCompleted = 0;
  int mediaTotal = 0;
  std::int64_t bytesSent = 0;
  std::int64_t bytesTotal = 0;
  int currentIndex = 0;  // 1-based

  // 0…1: by bytes when their total is known, else by media.
  double fraction() const;
  // The 1-based medium being sent, within 1…max(mediaTotal, 1).
  int position() const;
  // A medium of one file is done with that file, a Live Photo only with its paired video.
  static bool mediumCompleted(ShootingResourceRole finishedRole, int resourceCount) {
    return resourceCount < 2 || finishedRole == ShootingResourceRole::pairedVideo;
  }
  static std::int64_t byteTotal(std::span<const std::int64_t> resourceBytes);

  friend bool operator==(const LiveMediaTransferProgress&, const LiveMediaTransferProgress&) = default;
};

}  // namespace kelmora
