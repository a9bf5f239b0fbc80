#pragma once

#include "Shared/Foundation/UUID.hpp"

#include <string>
#include <vector>

namespace kelmora {

// The assignments of a shooting that name no attribute of its catalog, or no value of the attribute.
// Each list holds every item once; UUIDs ascend by their upper-case text, photo IDs by code point.
struct LiveShootingAttributeValidation {
  std::vector<UUID> unknownAttributeIDs;
  std::vector<UUID> unknownValueIDs;
  std::vector<std::string> photosWithBrokenAssignments;
  // A photo map keyed by attribute text cannot hold a key twice, so this stays empty for every record;
  // it is part of `isClean` all the same.
  std::vector<std::string> duplicateAssignments;

  bool isClean() const {
    return unknownAttributeIDs.empty() && unknownValueIDs.empty() && photosWithBrokenAssignments.empty() &&
           duplicateAssignments.empty();
  }
  bool operator==(const LiveShootingAttributeValidation&) const = default;
};

}  // namespace kelmora
