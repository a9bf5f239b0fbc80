#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Develop/ShootingRawDevelopPriority.hpp"

namespace kelmora {

// What one RAW develop work item cost, as the develop scheduler measured it. Milliseconds are
// truncated toward zero.
struct ShootingRawDevelopWorkMetrics {
  std::uint64_t workID = 0;
  std::string photoID;
  std::string renderKey;
  ShootingRawDevelopPriority priority = ShootingRawDevelopPriority::background;
  std::int64_t queueWaitMs = 0;  // waiting in the scheduler's queue
  std::int64_t slotWaitMs = 0;
  std::int64_t cirawMs = 0;  // the RAW decode itself
  std::int64_t totalMs = 0;
  bool cacheHit = false;
  std::optional<std::string> cancelReason;
  std::optional<std::string> resultPixels;  // "WxH"
  bool operator==(const ShootingRawDevelopWorkMetrics&) const = default;
};

}  // namespace kelmora
