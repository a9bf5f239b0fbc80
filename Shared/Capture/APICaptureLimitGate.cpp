/*
 * Counts taken and reserved photos against an optional limit, with each operation running under
 * one lock. Both counts use up places, so captures still in flight cannot together exceed the
 * limit.
 */
#include "Shared/Capture/APICaptureLimitGate.hpp"

namespace kelmora {

std::int64_t APICaptureLimitGate::photosTaken() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

bool APICaptureLimitGate::canCapture() const {
  std::lock_guard lock(mutex_);
  return !maxPhotos_ || taken_ + reserved_ < *maxPhotos_;
}

std::optional<std::uint64_t> APICaptureLimitGate::tryReserve() {
  std::lock_guard lock(mutex_);
  // With a limit of 10, 7 taken and 3 reserved, the sum is 10 and the reservation is refused.
  if (maxPhotos_ && taken_ + reserved_ >= *maxPhotos_) return std::nullopt;
  ++reserved_;
  return generation_;
}

void APICaptureLimitGate::commit(std::uint64_t token) {
  std::lock_guard lock(mutex_);
  if (token != generation_ || reserved_ <= 0) return;
  // The place moves from reserved to taken, so the sum checked against the limit does not change.
  --reserved_;
  ++taken_;
}

void APICaptureLimitGate::release(std::uint64_t token) {
  std::lock_guard lock(mutex_);
  if (token != generation_ || reserved_ <= 0) return;
  --reserved_;
}

void APICaptureLimitGate::reset(std::optional<std::int64_t> maxPhotos, bool clearTaken) {
  std::lock_guard lock(mutex_);
  maxPhotos_ = maxPhotos;
  if (clearTaken) {
    taken_ = 0;
    reserved_ = 0;
  }
  ++generation_;
}

void APICaptureLimitGate::restoreTaken(std::int64_t count) {
  std::lock_guard lock(mutex_);
  taken_ = count < 0 ? 0 : count;
  reserved_ = 0;
}

void APICaptureLimitGate::releaseCommittedPhoto() {
  std::lock_guard lock(mutex_);
  // Gives back the place of a photo already committed; no token is needed, and the count stops at
  // zero.
  if (taken_ > 0) --taken_;
}

}  // namespace kelmora
