/*
 * Generates the JSON conversions of the three culling enumerations from the name tables declared
 * in the header.
 */
#include "Shared/Selection/PhotoSelectionEnumerations.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

KELMORA_JSON_ENUM(PhotoSelectionState, kPhotoSelectionStateNames)
KELMORA_JSON_ENUM(PhotoSelectionPhase, kPhotoSelectionPhaseNames)
KELMORA_JSON_ENUM(PhotoSelectionDecisionKind, kPhotoSelectionDecisionKindNames)

}  // namespace kelmora
