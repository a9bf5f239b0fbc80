/*
 * Works out upload speed and batch progress from the numbers passed in, keeping no state between
 * calls.
 */
#include "Shared/LiveSend/LiveTransferPipeline.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelmora {

std::int64_t LiveTransferPipeline::effectiveKBps(std::int64_t bytes, std::int64_t durationMs) {
  if (bytes <= 0 || durationMs <= 0) return 0;
  // For example, 2097152 bytes in 1000 ms give 2048.
  const double kbps = static_cast<double>(bytes) * 1000.0 / static_cast<double>(durationMs) / 1024.0;
  return static_cast<std::int64_t>(std::round(kbps));
}

double LiveMediaTransferProgress::fraction() const {
  if (bytesTotal >= 1) {
    // A negative bytesSent counts as 0, and sending more than the total stays at 1.
    return std::min(
        1.0, static_cast<double>(std::max<std::int64_t>(bytesSent, 0)) / static_cast<double>(bytesTotal));
  }
  if (mediaTotal >= 1) return std::min(1.0, static_cast<double>(mediaCompleted) / mediaTotal);
  return 0.0;
}

int LiveMediaTransferProgress::position() const {
  // Index 0 of 0 gives 1, and index 5 of 3 gives 3.
  return std::min(std::max(currentIndex, 1), std::max(mediaTotal, 1));
}

std::int64_t LiveMediaTransferProgress::byteTotal(std::span<const std::int64_t> resourceBytes) {
  return std::accumulate(resourceBytes.begin(), resourceBytes.end(), std::int64_t{0});
}

}  // namespace kelmora
