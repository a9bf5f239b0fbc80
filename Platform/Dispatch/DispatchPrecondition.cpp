/*
 * Checks that code runs on the queue it needs; a failed check prints the operation and queue
 * label, then aborts.
 */
#include "Platform/Dispatch/DispatchPrecondition.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

void dispatchFatal(std::string_view message) {
  fmt::print(stderr, "DISPATCH fatal: {}\n", message);
  std::fflush(stderr);
  // abort() skips exit handlers, so the pool's wait for running items does not happen.
  std::abort();
}

void dispatchPreconditionOnQueue(const DispatchQueue& queue, std::string_view what) {
  if (!queue.isCurrent()) {
    dispatchFatal(fmt::format("{} must run on queue {}", what, queue.label()));
  }
}

void dispatchPreconditionOnMain(std::string_view what) {
  dispatchPreconditionOnQueue(DispatchQueue::main(), what);
}

}  // namespace kelmora
