#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kelmora {

// Turns a stream of main-thread delay samples into stall episodes: a sample at or above the threshold
// begins an episode or adds to it, the first sample below it ends the episode. Each step answers what a
// caller may log. A plain value owned by one caller.
class MainThreadStallCoalescer {
 public:
  struct Begin {
    std::int64_t delayMs;
    std::string lastKnownContext;
    std::string photo;
    friend bool operator==(const Begin&, const Begin&) = default;
  };
  struct Sample {
    std::int64_t delayMs;
    std::int64_t maxDelayMs;
    std::int64_t sampleCount;
    std::string lastKnownContext;
    std::string photo;
    friend bool operator==(const Sample&, const Sample&) = default;
  };
  // Reports the context and photo of the episode's last stalled sample, not of the sample ending it.
  struct End {
    std::int64_t durationMs;
    std::int64_t maxDelayMs;
    std::int64_t sampleCount;
    std::string lastKnownContext;
    std::string photo;
    friend bool operator==(const End&, const End&) = default;
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  using Outcome = std::variant<Begin, Sample, End, None>;

  // A threshold below 1 is taken as 1, so a delay of 0 never stalls.
  explicit MainThreadStallCoalescer(std::int64_t thresholdMs);

  // `nowMs` is the caller's millisecond clock; an empty context reads "idle", an empty photo "-".
  Outcome ingest(std::int64_t delayMs, std::int64_t nowMs, std::string_view lastKnownContext,
                 std::string_view photo);
  void reset();

  std::int64_t thresholdMs() const noexcept { return thresholdMs_; }
  bool isActive() const noexcept { return activeStartMs_.has_value(); }

  friend bool operator==(const MainThreadStallCoalescer&, const MainThreadStallCoalescer&) = default;

 private:
  std::int64_t thresholdMs_;
  std::optional<std::int64_t> activeStartMs_;
  std::int64_t maxDelayMs_ = 0;
  std::int64_t sampleCount_ = 0;
  std::string lastKnownContext_ = "idle";
  std::string photo_ = "-";
};

}  // namespace kelmora
