#include "Platform/Dispatch/BackgroundWork.hpp"

#include <atomic>

namespace kelmora {
namespace {

// Never destroyed in effect (trivially destructible): items still count at exit.
std::atomic<std::int64_t> gInFlight{0};

}  // namespace

BackgroundWork::Job::Job() {
  gInFlight.fetch_add(1, std::memory_order_relaxed);
}

BackgroundWork::Job::~Job() {
  // Release: what the work did (its result posted to the main queue) is seen by whoever reads zero.
  if (counted_) gInFlight.fetch_sub(1, std::memory_order_release);
}

BackgroundWork::Job::Job(Job&& other) noexcept : counted_(other.counted_) {
  other.counted_ = false;
}

BackgroundWork::Job& BackgroundWork::Job::operator=(Job&& other) noexcept {
  if (this != &other) {
    if (counted_) gInFlight.fetch_sub(1, std::memory_order_release);
    counted_ = other.counted_;
    other.counted_ = false;
  }
  return *this;
}

std::int64_t BackgroundWork::inFlight() {
  return gInFlight.load(std::memory_order_acquire);
}

}  // namespace kelmora
