#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelmora {

// Why the attribute engine refused an operation. Every refusal is raised before the shooting changes,
// except `catalogValidationFailed`, whose shooting the caller (which works on a copy) discards.
struct LiveShootingAttributeError {
  enum class Kind {
    referencedByPhotos,          // the item to delete is assigned to `count` photos and the policy forbids it
    attributeNotFound,           // no attribute with that ID (or no catalog)
    valueNotFound,               // the attribute has no value with that ID
    photoNotFound,               // the photo is not part of the shooting
    duplicateValueForAttribute,  // an explicitly requested value ID is already used in the attribute
    invalidDisplayName,          // a name is empty after trimming
    invalidIndex,                // a target position outside the list
    legacyAttributeProtected,    // the operation would change the legacy-group attribute
    catalogValidationFailed,     // a replaced catalog left assignments that name no attribute or value
  };

  Kind kind = Kind::attributeNotFound;
  std::int64_t count = 0;  // only for `referencedByPhotos`

  static LiveShootingAttributeError referencedByPhotos(std::int64_t count) {
    return {Kind::referencedByPhotos, count};
  }

  // The case name as text ("photoNotFound"); used where the error must become a reason string.
  std::string_view caseName() const;
  std::string description() const;

  bool operator==(const LiveShootingAttributeError&) const = default;
};

// What a delete does with photos that use the deleted attribute or value.
enum class LiveShootingAttributeDeletePolicy {
  rejectIfReferenced,  // refuse with `referencedByPhotos`
  clearAssignments,    // remove those assignments, then delete
};

}  // namespace kelmora
