#pragma once

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Selection/PhotoSelectionEnumerations.hpp"
#include "Shared/Selection/PortablePhotoSelection.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// One judgement of a favourite against a challenger, with the state before it so that it can be undone.
struct PhotoSelectionDecision {
  UUID id;
  std::int64_t round = 0;
  std::string favoriteID;    // the favourite that met the challenger (before the decision)
  std::string challengerID;  // the head of the queue
  PhotoSelectionDecisionKind kind = PhotoSelectionDecisionKind::keepCurrent;
  Date date;
  // Kept as a record only; undo restores marks from `selectionsBefore` alone.
  PortablePhotoSelection favoriteBefore;
  PortablePhotoSelection challengerBefore;
  std::string favoriteIDBefore;
  std::vector<std::string> queueBefore;  // challenger still at its head
  PhotoSelectionPhase phaseBefore = PhotoSelectionPhase::running;
  std::int64_t roundSizeBefore = 0;
  std::vector<std::string> contendersBefore;
  std::vector<std::string> eliminatedBefore;
  // Marks before of every photo the decision's commit may rewrite (`untouched` for a photo without a
  // mark). Absent: undo restores the cursor and leaves all marks alone.
  std::optional<PhotoSelectionMap> selectionsBefore;

  friend bool operator==(const PhotoSelectionDecision&, const PhotoSelectionDecision&) = default;
};

// JSON keys are the field names. "contendersBefore" and "eliminatedBefore" may be absent (empty);
// "selectionsBefore" may be absent and is written only when present; every other key is required.
void to_json(nlohmann::json& j, const PhotoSelectionDecision& decision);
void from_json(const nlohmann::json& j, PhotoSelectionDecision& decision);

}  // namespace kelmora
