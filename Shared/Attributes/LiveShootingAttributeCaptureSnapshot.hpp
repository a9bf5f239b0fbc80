#pragma once

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/UUID.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// A phone's choice of values for its next captures: attribute ID to the chosen value, or none when no
// value is chosen for the attribute.
using LiveShootingAttributeSelection = std::map<UUID, std::optional<UUID>>;

// The capture assignments of one capture, as a phone sends them with a photo.
struct LiveShootingAttributeCaptureSnapshot {
  std::map<std::string, UUID> assignments;  // attribute key to value ID
  std::optional<std::int64_t> catalogRevision;
  std::optional<UUID> legacyGroupID;  // the group the chosen legacy value mirrors

  // The chosen values of the attributes in `catalog` (stored order); entries without a value and for
  // attributes outside the catalog are left out. A chosen value is taken even when the attribute does
  // not list it (then no legacy group ID follows from it).
  static LiveShootingAttributeCaptureSnapshot make(const LiveShootingAttributeSelection& selection,
                                                   const std::vector<LiveShootingAttribute>& catalog,
                                                   std::optional<std::int64_t> catalogRevision);

  bool operator==(const LiveShootingAttributeCaptureSnapshot&) const = default;
};

// {assignments, catalogRevision?, legacyGroupID?}; a missing `assignments` or a wrong kind fails.
void to_json(nlohmann::json& j, const LiveShootingAttributeCaptureSnapshot& snapshot);
void from_json(const nlohmann::json& j, LiveShootingAttributeCaptureSnapshot& snapshot);

}  // namespace kelmora
