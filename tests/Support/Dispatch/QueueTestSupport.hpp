#pragma once

#include <chrono>
#include <functional>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainQueue.hpp"

namespace kelmora::test {

// The bound on any wait for queued work in a test; reaching it means the work never came. Generous:
// the suite runs eight tests at once on as few as two cores, where decoding a 24 MP photo alone can take
// several seconds, and a wait that holds returns as soon as it holds.
inline constexpr std::chrono::seconds kQueueTestTimeout{60};

// Returns once every item submitted to `queue` before the call has run.
inline void flush(const DispatchQueue& queue) {
  queue.sync([] {});
}

// Drives the main queue until `predicate` holds or kQueueTestTimeout passes.
inline bool runMainUntil(const std::function<bool()>& predicate) {
  return MainQueue::runUntil(predicate, kQueueTestTimeout);
}

}  // namespace kelmora::test
