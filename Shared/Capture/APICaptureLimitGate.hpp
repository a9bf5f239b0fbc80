#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace kelmora {

// Keeps one capture job within its photo limit while captures are in flight: a capture first reserves
// a place (a token of the current generation), then commits or releases it. `reset` starts a new
// generation, after which older tokens change nothing. Thread-safe: every member holds the one lock for
// its whole run, so a check and its change are one step; nothing is called out under the lock.
class APICaptureLimitGate {
 public:
  explicit APICaptureLimitGate(std::optional<std::int64_t> maxPhotos) : maxPhotos_(maxPhotos) {}
  APICaptureLimitGate(const APICaptureLimitGate&) = delete;
  APICaptureLimitGate& operator=(const APICaptureLimitGate&) = delete;

  std::int64_t photosTaken() const;
  // True when unlimited or taken + reserved < limit; reserves nothing.
  bool canCapture() const;
  // A token, or nullopt (and no change) when the limit is used up.
  std::optional<std::uint64_t> tryReserve();
  // Turns one reservation of the current generation into a taken photo; a stale token does nothing.
  void commit(std::uint64_t token);
  // Drops one reservation of the current generation; a stale token does nothing.
  void release(std::uint64_t token);
  void reset(std::optional<std::int64_t> maxPhotos, bool clearTaken);
  // Taken becomes `count` (0 when negative) and every reservation is dropped; the generation stays.
  void restoreTaken(std::int64_t count);
  void releaseCommittedPhoto();

 private:
  mutable std::mutex mutex_;
  std::int64_t taken_ = 0;                 // guarded by mutex_
  std::int64_t reserved_ = 0;              // guarded by mutex_
  std::optional<std::int64_t> maxPhotos_;  // guarded by mutex_
  std::uint64_t generation_ = 0;           // guarded by mutex_
};

}  // namespace kelmora
