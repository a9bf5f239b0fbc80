#pragma once

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Selection/PhotoComparisonDefinition.hpp"
#include "Shared/Selection/PhotoComparisonFilterSpec.hpp"
#include "Shared/Selection/PhotoComparisonResumeItem.hpp"
#include "Shared/Selection/PhotoSelectionCursor.hpp"
#include "Shared/Selection/PhotoSelectionEnumerations.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"
#include "Shared/Selection/PortablePhotoSelection.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelmora {

struct LiveShootingPhotoAttributeMap;

using PhotoIDList = std::vector<std::string>;

// Done and total photos of a round, for its progress bar.
struct PhotoSelectionProgress {
  std::int64_t done = 0;
  std::int64_t total = 0;
  friend bool operator==(const PhotoSelectionProgress&, const PhotoSelectionProgress&) = default;
};

// Culling in rounds of a favourite against challengers, as stateless functions over a workspace value.
// `key` is a group key or a comparison key; `orderedIDs` are the caller's photos of that culling in the
// order the screen shows them (each once); the engine never sorts and never reads a clock: `now` is
// passed in. No operation fails: an unmet precondition returns the workspace unchanged (equal to the
// one passed in), so callers skip writing the shooting by comparing. Any thread; the caller serialises
// the changes to one shooting's workspace.
namespace PhotoSelectionEngine {

// Upper-case UUID text of the group; "unassigned" for the photos without a group.
std::string groupKey(const std::optional<UUID>& groupID);
// Upper-case UUID text of the comparison (equal to its definition's cursorKey).
std::string comparisonKey(const UUID& comparisonID);

// ---- Rounds ----

// Begins a new culling of `orderedIDs` under `key`, dropping any earlier one (marks stay). Photos
// already selected at level 1 or more are contenders from the start and do not meet the favourite.
PhotoSelectionWorkspace start(const std::string& key, const std::optional<UUID>& groupID,
                              const PhotoIDList& orderedIDs, PhotoSelectionWorkspace workspace, Date now);
// Judges the head of the queue against the favourite and marks the photos at once.
PhotoSelectionWorkspace decide(PhotoSelectionDecisionKind kind, const std::string& key,
                               PhotoSelectionWorkspace workspace, Date now);
// Takes back the last decision of the current round (never one of an earlier round); reopens a
// finished round.
PhotoSelectionWorkspace undo(const std::string& key, PhotoSelectionWorkspace workspace, Date now);
// Starts round n + 1 with the photos of `orderedIDs` selected at level n or more.
PhotoSelectionWorkspace beginNextRound(const std::string& key, const PhotoIDList& orderedIDs,
                                       PhotoSelectionWorkspace workspace, Date now);
// Takes in the photos of `orderedIDs` that the culling has not seen (pendingNewIDs): into a first
// round, or as a first round of their own after a later round has ended.
PhotoSelectionWorkspace includeNew(const std::string& key, const PhotoIDList& orderedIDs,
                                   PhotoSelectionWorkspace workspace, Date now);
// Makes another of the activeFavorites the favourite of a running round.
PhotoSelectionWorkspace focus(const std::string& key, const std::string& favoriteID,
                              const PhotoIDList& orderedIDs, PhotoSelectionWorkspace workspace, Date now);
PhotoSelectionWorkspace finish(const std::string& key, PhotoSelectionWorkspace workspace, Date now);
// Removes the marks of `orderedIDs` and the cursor. Marks are shared by every culling of the shooting,
// so this also clears what other cullings left on these photos.
PhotoSelectionWorkspace reset(const std::string& key, const PhotoIDList& orderedIDs,
                              PhotoSelectionWorkspace workspace);

// The head of the queue of a running round.
std::optional<std::string> challengerID(const std::string& key, const PhotoSelectionWorkspace& workspace);
// The photos the favourite may be chosen from, in `orderedIDs` order.
PhotoIDList activeFavorites(const std::string& key, const PhotoIDList& orderedIDs,
                            const PhotoSelectionWorkspace& workspace);
// Appends unseen `participantIDs` to the comparison under `comparisonKey` and stamps it; nothing
// without such a comparison.
void recordParticipants(const std::string& comparisonKey, const PhotoIDList& participantIDs,
                        PhotoSelectionWorkspace& workspace, Date now);
// The marks of `photoIDs`, `untouched` for a photo without one.
PhotoSelectionMap snapshotSelections(const std::set<std::string>& photoIDs, const PhotoSelectionMap& from);
// pendingNewIDs of the comparison's culling over the photos matching its filter.
PhotoIDList pendingCandidateIDs(const std::string& comparisonKey, const PhotoIDList& matchingIDs,
                                const PhotoSelectionWorkspace& workspace);

// ---- Upkeep and results ----

// Brings the cursor under `key` in line with the photos that still exist (`orderedIDs`): drops gone
// photos from its lists and decisions, finds a new favourite, closes a round whose queue ran out and
// lowers the round size. Removes the cursor when `orderedIDs` is empty. Returns the workspace as
// passed in when nothing changed (then `updatedAt` keeps its value). Never adds a photo.
PhotoSelectionWorkspace repair(const std::string& key, const PhotoIDList& orderedIDs,
                               PhotoSelectionWorkspace workspace, Date now);
// Appends photos that arrived during a running first round to the end of its queue (only behind a
// challenger that is already waiting, so the next challenger never changes); they do not count in
// `progress`.
PhotoSelectionWorkspace absorbArrivals(const std::string& key, const PhotoIDList& orderedIDs,
                                       PhotoSelectionWorkspace workspace, Date now);
// Photos of `orderedIDs`, in order, without a mark other than `untouched` that the cursor does not
// hold; empty without a cursor.
PhotoIDList pendingNewIDs(const std::string& key, const PhotoIDList& orderedIDs,
                          const PhotoSelectionWorkspace& workspace);
// Photos of `orderedIDs` whose attribute map (absent: none) passes `filter`.
PhotoIDList matchingCandidateIDs(const PhotoComparisonFilterSpec& filter, const PhotoIDList& orderedIDs,
                                 const std::map<std::string, LiveShootingPhotoAttributeMap>* photoAttributes);
// Turns the round's state into marks: contenders selected at max(level, round), eliminated
// non-contenders rejected at their old level. Returns the marks before of every photo it touched.
PhotoSelectionMap commit(const PhotoSelectionCursor& cursor, PhotoSelectionMap& selections);
// (0, 0) without a cursor.
PhotoSelectionProgress progress(const std::string& key, const PhotoSelectionWorkspace& workspace);
// The highest level among the selected photos of `orderedIDs`; 0 when none.
std::int64_t finalLevel(const PhotoIDList& orderedIDs, const PhotoSelectionWorkspace& workspace);
// The photos of `orderedIDs` selected at the final level (empty when it is 0).
PhotoIDList completedSelection(const PhotoIDList& orderedIDs, const PhotoSelectionWorkspace& workspace);
// The final picks of every culling (each comparison once, through its definition), restricted to
// `existingPhotoIDs` when given.
std::set<std::string> completedSelectionUnion(const PhotoSelectionWorkspace& workspace,
                                              const std::set<std::string>* existingPhotoIDs);

// ---- Comparisons ----

// The comparison whose filter has the identity key of `filter` (workspace unchanged), or a new one
// (new ID, the filter as given, no participants, no cursor) stored in `workspace`.
PhotoComparisonDefinition openOrCreateComparison(const PhotoComparisonFilterSpec& filter,
                                                 PhotoSelectionWorkspace& workspace, Date now);
// The comparisons that can be resumed (those with participants or a cursor), latest `updatedAt`
// first, then latest `createdAt`, then key order.
std::vector<PhotoComparisonResumeItem> listResumableComparisons(const PhotoSelectionWorkspace& workspace);

}  // namespace PhotoSelectionEngine
}  // namespace kelmora
