#pragma once

#include <chrono>

namespace kelmora::ShootingUptime {

// Seconds since the computer started (monotonic; the clock all image accounting uses). Any thread.
inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace kelmora::ShootingUptime
