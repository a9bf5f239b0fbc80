/*
 * Turns steady-clock points and fractional seconds into whole milliseconds, keeping no state.
 */
#include "Shared/Shell/MainThreadStallProbeTiming.hpp"

#include <cmath>

namespace kelmora::MainThreadStallProbeTiming {

std::int64_t delayMs(std::chrono::steady_clock::time_point scheduledAt,
                     std::chrono::steady_clock::time_point executedAt) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(executedAt - scheduledAt).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

std::int64_t monotoneMs(double uptimeSeconds) {
  // Floor and not the cast alone, which rounds toward zero: -0.0005 seconds gives -1, not 0.
  return static_cast<std::int64_t>(std::floor(uptimeSeconds * 1000.0));
}

}  // namespace kelmora::MainThreadStallProbeTiming
