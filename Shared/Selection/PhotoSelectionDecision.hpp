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

// One judgement of a favourite against a challenger, with what it takes to undo it.
//
// A decision is written in one of two forms. The full form (files of earlier builds) carries the
// queue, contenders and eliminated photos as they stood before it, and the marks of every photo of the
// round; its `queueBefore` is never empty, because it starts with the challenger. The compact form
// (what `decide` records) carries only what the decision changed: the challenger left the head of the
// queue, the kind tells how the lists moved, `favoriteIndexBefore` where a replaced favourite stood
// among the contenders, and `selectionsBefore` the marks it changed. Undo inverts it against the
// cursor as it is, so a round's history grows with its decisions rather than with their square.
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
  std::vector<std::string> queueBefore;  // full form: challenger still at its head; compact: empty
  PhotoSelectionPhase phaseBefore = PhotoSelectionPhase::running;
  std::int64_t roundSizeBefore = 0;
  std::vector<std::string> contendersBefore;  // full form only
  std::vector<std::string> eliminatedBefore;  // full form only
  // Full form: the marks before of every photo the decision's commit may rewrite; compact form: of the
  // photos whose mark it changed (`untouched` for a photo without a mark). Absent: undo restores the
  // cursor and leaves all marks alone.
  std::optional<PhotoSelectionMap> selectionsBefore;
  // Compact form of `replaceCurrent`: the favourite's place among the contenders before.
  std::optional<std::int64_t> favoriteIndexBefore;

  bool isCompact() const { return queueBefore.empty(); }

  friend bool operator==(const PhotoSelectionDecision&, const PhotoSelectionDecision&) = default;
};

// JSON keys are the field names. "queueBefore" is always written: the full form writes it with
// "contendersBefore" and "eliminatedBefore", the compact form as the challenger alone, with
// "compact": true and without the two lists. On decode the three may be absent (empty); a decision is
// compact when it says so or when "queueBefore" is absent or empty. "selectionsBefore" and
// "favoriteIndexBefore" may be absent and are written only when present; every other key is required.
void to_json(nlohmann::json& j, const PhotoSelectionDecision& decision);
void from_json(const nlohmann::json& j, PhotoSelectionDecision& decision);

}  // namespace kelmora
