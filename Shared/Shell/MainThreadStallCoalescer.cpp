/*
 * Joins consecutive delays at or above a threshold into one episode: ingest() answers with a
 * begin, then samples, then an end at the first delay below it. An episode is open while
 * `activeStartMs_` is set.
 */
#include "Shared/Shell/MainThreadStallCoalescer.hpp"

#include <algorithm>

namespace kelmora {

// At least 1, so a delay of zero can end an episode.
MainThreadStallCoalescer::MainThreadStallCoalescer(std::int64_t thresholdMs)
    : thresholdMs_(std::max<std::int64_t>(thresholdMs, 1)) {}

MainThreadStallCoalescer::Outcome MainThreadStallCoalescer::ingest(std::int64_t delayMs, std::int64_t nowMs,
                                                                   std::string_view lastKnownContext,
                                                                   std::string_view photo) {
  if (delayMs < thresholdMs_) {
    if (!activeStartMs_) return None{};
    // A 300 ms delay reported at 1000 starts the episode at 700; a short one at 1500 ends it after
    // 800 ms. Context and photo are those of the last long delay.
    End end{std::max<std::int64_t>(nowMs - *activeStartMs_, 0), maxDelayMs_, sampleCount_, lastKnownContext_,
            photo_};
    activeStartMs_.reset();
    maxDelayMs_ = 0;
    sampleCount_ = 0;
    return end;
  }
  lastKnownContext_ = lastKnownContext.empty() ? "idle" : std::string(lastKnownContext);
  photo_ = photo.empty() ? "-" : std::string(photo);
  if (!activeStartMs_) {
    // The episode began when the delayed work was due.
    activeStartMs_ = nowMs - delayMs;
    maxDelayMs_ = delayMs;
    sampleCount_ = 1;
    return Begin{delayMs, lastKnownContext_, photo_};
  }
  ++sampleCount_;
  maxDelayMs_ = std::max(maxDelayMs_, delayMs);
  return Sample{delayMs, maxDelayMs_, sampleCount_, lastKnownContext_, photo_};
}

void MainThreadStallCoalescer::reset() {
  activeStartMs_.reset();
  maxDelayMs_ = 0;
  sampleCount_ = 0;
  lastKnownContext_ = std::string("idle");
  photo_ = std::string("-");
}

}  // namespace kelmora
