/*
 * Turns a refusal into text: caseName gives the bare name of its kind, and description adds the
 * photo count for the one kind that carries it.
 */
#include "Shared/Attributes/LiveShootingAttributeError.hpp"

#include <fmt/format.h>

namespace kelmora {

std::string_view LiveShootingAttributeError::caseName() const {
  switch (kind) {
    case Kind::referencedByPhotos:
      return "referencedByPhotos";
    case Kind::attributeNotFound:
      return "attributeNotFound";
    case Kind::valueNotFound:
      return "valueNotFound";
    case Kind::photoNotFound:
      return "photoNotFound";
    case Kind::duplicateValueForAttribute:
      return "duplicateValueForAttribute";
    case Kind::invalidDisplayName:
      return "invalidDisplayName";
    case Kind::invalidIndex:
      return "invalidIndex";
    case Kind::legacyAttributeProtected:
      return "legacyAttributeProtected";
    case Kind::catalogValidationFailed:
      return "catalogValidationFailed";
  }
  // Reached only when `kind` holds a number outside the enumerators. The switch has no default, so
  // compilers that check enum switches can report a newly added kind.
  return "unknown";
}

std::string LiveShootingAttributeError::description() const {
  if (kind == Kind::referencedByPhotos) return fmt::format("referencedByPhotos(count: {})", count);
  return std::string(caseName());
}

}  // namespace kelmora
