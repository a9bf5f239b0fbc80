#pragma once

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Selection/PhotoSelectionDecision.hpp"
#include "Shared/Selection/PhotoSelectionEnumerations.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// The state of one culling of a group or a comparison. Changed only by PhotoSelectionEngine, which
// keeps these invariants as long as its callers' ordered IDs hold each photo once: a photo is in at
// most one of `queue`, `contenders`, `eliminated`, and once; while `running`, `favoriteID` is set and
// a contender and `queue` is not empty; `decisions` belong to the current round only.
struct PhotoSelectionCursor {
  UUID id;                      // a new one at every start
  std::optional<UUID> groupID;  // absent for the photos without a group (and for comparisons)
  std::int64_t round = 1;
  PhotoSelectionPhase phase = PhotoSelectionPhase::running;
  std::optional<std::string> favoriteID;          // absent when no photo is left to be favourite
  std::vector<std::string> queue;                 // challengers still to come; the head is next
  std::vector<PhotoSelectionDecision> decisions;  // this round's, oldest first; undoable
  std::vector<PhotoSelectionDecision> archive;    // earlier rounds', oldest first; history only
  std::vector<std::string> participants;          // the photos of this round, in the caller's order
  std::vector<std::string> contenders;            // kept so far this round; holds the favourite while running
  std::vector<std::string> eliminated;            // knocked out this round
  std::vector<std::string> arrivals;              // joined a running first round through absorbArrivals
  std::int64_t roundSize = 0;                     // photos the round counts for its progress
  Date startedAt;
  Date updatedAt;

  friend bool operator==(const PhotoSelectionCursor&, const PhotoSelectionCursor&) = default;
};

// JSON keys are the field names. Required: "id", "round", "phase", "startedAt", "updatedAt". The lists
// may be absent (empty); an absent "roundSize" is the length of the decoded queue. Every field is
// written, "groupID" and "favoriteID" only when present.
void to_json(nlohmann::json& j, const PhotoSelectionCursor& cursor);
void from_json(const nlohmann::json& j, PhotoSelectionCursor& cursor);

}  // namespace kelmora
