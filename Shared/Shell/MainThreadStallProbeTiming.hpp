#pragma once

#include <chrono>
#include <cstdint>

// Clock readings turned into the whole milliseconds MainThreadStallCoalescer takes. Pure; any thread.
namespace kelmora::MainThreadStallProbeTiming {

// Whole milliseconds from `scheduledAt` to `executedAt`, the fraction cut off; 0 when the work ran
// before it was due.
std::int64_t delayMs(std::chrono::steady_clock::time_point scheduledAt,
                     std::chrono::steady_clock::time_point executedAt);

// The largest whole number of milliseconds not above `uptimeSeconds`.
std::int64_t monotoneMs(double uptimeSeconds);

}  // namespace kelmora::MainThreadStallProbeTiming
