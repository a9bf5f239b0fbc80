#pragma once

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/UUID.hpp"

#include <cstdint>
#include <optional>

namespace kelmora {

// What one application of capture assignments to a photo did. Every entry lands in exactly one count.
struct LiveShootingAttributeCaptureApplyResult {
  std::int64_t appliedCount = 0;
  std::int64_t skippedCount = 0;  // the number of entries in `residue`
  std::int64_t keptExistingCount = 0;
  // The group that the photo's value of the legacy-group attribute mirrors afterwards; the engine never
  // changes a photo's `groupID`, the caller may.
  std::optional<UUID> legacyGroupID;
  std::optional<LiveShootingAttributeCaptureResidue> residue;

  bool operator==(const LiveShootingAttributeCaptureApplyResult&) const = default;
};

}  // namespace kelmora
