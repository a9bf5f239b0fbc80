#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kelmora {

// Lets a card's progress reports through to the main queue: every change of phase, count or file at
// once, chunk reports of one file at most every 100 ms, and nothing of a run that a newer one replaced
// (`epoch`). Called from the worker's queue; reset from the main queue when a run starts.
template <class Phase, class TimePoint>
class ProgressReportThrottle {
 public:
  static constexpr std::chrono::milliseconds kChunkInterval{100};

  void reset(std::uint64_t epoch) {
    std::lock_guard lock(mutex_);
    epoch_ = epoch;
    lastEmit_.reset();
    lastCompleted_ = -1;
    lastName_.clear();
    lastPhase_.reset();
  }

  // `chunkPhase`: the phase whose repeated reports are chunks of one file.
  bool admit(std::uint64_t epoch, Phase phase, std::int64_t completed, const std::string& name,
             Phase chunkPhase, TimePoint now) {
    std::lock_guard lock(mutex_);
    if (epoch_ != epoch) return false;
    const bool chunk =
        lastPhase_ == phase && lastCompleted_ == completed && lastName_ == name && phase == chunkPhase;
    if (chunk && lastEmit_ && now - *lastEmit_ < kChunkInterval) return false;
    lastEmit_ = now;
    lastPhase_ = phase;
    lastCompleted_ = completed;
    lastName_ = name;
    return true;
  }

 private:
  std::mutex mutex_;
  std::uint64_t epoch_ = 0;
  std::optional<TimePoint> lastEmit_;
  std::int64_t lastCompleted_ = -1;
  std::string lastName_;
  std::optional<Phase> lastPhase_;
};

}  // namespace kelmora
