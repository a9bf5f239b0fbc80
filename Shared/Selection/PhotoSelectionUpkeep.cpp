// Upkeep and results of the selection engine: keeping cursors in line with the photos that exist,
// taking in arrivals, and reading the picks out of a workspace.
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Selection/PhotoIDLists.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"

#include <algorithm>
#include <unordered_set>

namespace kelmora::PhotoSelectionEngine {

using selection_detail::contains;

namespace {

using IDSet = std::unordered_set<std::string>;

// The photos the cursor is working with now. Participants are left out because they may include
// photos that sit in none of these lists.
IDSet heldIDs(const PhotoSelectionCursor& cursor) {
  IDSet held(cursor.queue.begin(), cursor.queue.end());
  held.insert(cursor.contenders.begin(), cursor.contenders.end());
  held.insert(cursor.eliminated.begin(), cursor.eliminated.end());
  if (cursor.favoriteID) held.insert(*cursor.favoriteID);
  return held;
}

void keepPresent(std::vector<std::string>& list, const IDSet& present) {
  std::erase_if(list, [&](const std::string& id) { return !present.contains(id); });
}

// Both photos must still exist, since undoing a decision puts its challenger and favourite back
// into the lists.
void keepPresentDecisions(std::vector<PhotoSelectionDecision>& decisions, const IDSet& present) {
  std::erase_if(decisions, [&](const PhotoSelectionDecision& d) {
    return !present.contains(d.favoriteID) || !present.contains(d.challengerID);
  });
}

// Goes by the order of `orderedIDs`, not by the order in which photos became contenders.
std::optional<std::string> firstContender(const PhotoIDList& orderedIDs, const PhotoSelectionCursor& cursor) {
  for (const auto& id : orderedIDs) {
    if (contains(cursor.contenders, id)) return id;
  }
  return std::nullopt;
}

// Everything repair may change, compared to tell whether it changed anything.
bool sameRepairedState(const PhotoSelectionCursor& a, const PhotoSelectionCursor& b) {
  // `updatedAt` is left out: `repair` sets it only after a difference has been found.
  return a.favoriteID == b.favoriteID && a.phase == b.phase && a.decisions == b.decisions &&
         a.archive == b.archive && a.contenders == b.contenders && a.queue == b.queue &&
         a.eliminated == b.eliminated && a.participants == b.participants && a.arrivals == b.arrivals &&
         a.roundSize == b.roundSize;
}

}  // namespace

// All photos without a group share one key, and so one cursor.
std::string groupKey(const std::optional<UUID>& groupID) {
  return groupID ? groupID->string() : std::string("unassigned");
}

std::string comparisonKey(const UUID& comparisonID) {
  return comparisonID.string();
}

// Brings a cursor in line with the photos that still exist: it drops missing ones, finds a new
// favourite if needed, ends a round that has run out of challengers and corrects the round size.
// With no photos left, the cursor itself goes, while the marks stay.
PhotoSelectionWorkspace repair(const std::string& key, const PhotoIDList& orderedIDs,
                               PhotoSelectionWorkspace workspace, Date now) {
  const auto stored = workspace.cursors.find(key);
  if (stored == workspace.cursors.end()) return workspace;
  if (orderedIDs.empty()) {
    workspace.cursors.erase(stored);
    return workspace;
  }

  const IDSet present(orderedIDs.begin(), orderedIDs.end());
  // A reference to the stored cursor, which must stay unmodified until the comparison near the
  // end. All changes go to the copy made below.
  const PhotoSelectionCursor& before = stored->second;
  const IDSet arrivalsBefore(before.arrivals.begin(), before.arrivals.end());
  const IDSet heldBefore = heldIDs(before);

  PhotoSelectionCursor cursor = before;
  keepPresent(cursor.queue, present);
  keepPresent(cursor.contenders, present);
  keepPresent(cursor.eliminated, present);
  keepPresent(cursor.participants, present);
  keepPresent(cursor.arrivals, present);
  keepPresentDecisions(cursor.decisions, present);
  keepPresentDecisions(cursor.archive, present);

  // A favourite must exist and be a contender. Otherwise the first remaining contender takes over,
  // or none if the list is empty.
  if (cursor.favoriteID &&
      (!present.contains(*cursor.favoriteID) || !contains(cursor.contenders, *cursor.favoriteID))) {
    cursor.favoriteID = firstContender(orderedIDs, cursor);
  }

  PhotoSelectionMap selections = workspace.selections;
  if (cursor.phase != PhotoSelectionPhase::running) {
    if (!cursor.favoriteID) cursor.favoriteID = firstContender(orderedIDs, cursor);
  } else {
    // No contender is left to compare with, so the next photo in the queue moves up without a
    // decision: queue [C, D] becomes favourite C, contenders [C] and queue [D].
    if (!cursor.favoriteID && !cursor.queue.empty()) {
      cursor.favoriteID = cursor.queue.front();
      cursor.queue.erase(cursor.queue.begin());
      selection_detail::appendUnlessPresent(cursor.contenders, *cursor.favoriteID);
    }
    // Removals or the step above can empty the queue of a running round. With contenders left, the
    // round ends as in `decide`, but the decisions are cleared, so it cannot be reopened by
    // `undo`. Without any, the culling is completed.
    if (cursor.queue.empty()) {
      if (!cursor.contenders.empty()) {
        commit(cursor, selections);
        cursor.phase = PhotoSelectionPhase::roundCompleted;
        cursor.decisions.clear();
      } else {
        cursor.phase = PhotoSelectionPhase::completed;
      }
    }
  }

  const IDSet heldAfter = heldIDs(cursor);
  std::int64_t left = 0;
  for (const auto& id : heldBefore) {
    // Arrivals were never counted in the round size, so losing one must not lower it. If A, B and
    // the arrival X vanish from a round of size 5, `left` is 2 and the size becomes 3.
    if (!heldAfter.contains(id) && !arrivalsBefore.contains(id)) ++left;
  }
  cursor.roundSize = std::max<std::int64_t>(0, cursor.roundSize - left);

  // An unchanged cursor keeps its date, so a repair that found nothing to do returns an equal
  // workspace.
  if (selections == workspace.selections && sameRepairedState(cursor, before)) return workspace;
  cursor.updatedAt = now;
  stored->second = std::move(cursor);
  workspace.selections = std::move(selections);
  return workspace;
}

// Queues new photos during a running first round, without asking. Unlike `includeNew`, it touches
// neither the participants nor the round size; the `arrivals` list lets `progress` and `repair`
// tell these photos apart.
PhotoSelectionWorkspace absorbArrivals(const std::string& key, const PhotoIDList& orderedIDs,
                                       PhotoSelectionWorkspace workspace, Date now) {
  const auto stored = workspace.cursors.find(key);
  if (stored == workspace.cursors.end()) return workspace;
  PhotoSelectionCursor& cursor = stored->second;
  if (cursor.phase != PhotoSelectionPhase::running || cursor.round > 1) return workspace;
  const PhotoIDList pending = pendingNewIDs(key, orderedIDs, workspace);
  // Photos are added only behind a challenger that is already waiting, so this never supplies the
  // first one.
  if (pending.empty() || cursor.queue.empty()) return workspace;
  for (const auto& id : pending) {
    cursor.queue.push_back(id);
    selection_detail::appendUnlessPresent(cursor.arrivals, id);
  }
  cursor.updatedAt = now;
  return workspace;
}

PhotoIDList pendingNewIDs(const std::string& key, const PhotoIDList& orderedIDs,
                          const PhotoSelectionWorkspace& workspace) {
  const PhotoSelectionCursor* cursor = workspace.cursor(key);
  if (cursor == nullptr) return {};
  // New means never marked, not held and not a participant. The mark alone would not do, because a
  // queued photo is still untouched until it has been decided.
  IDSet seen = heldIDs(*cursor);
  seen.insert(cursor->participants.begin(), cursor->participants.end());
  return selection_detail::filtered(orderedIDs, [&](const std::string& id) {
    return workspace.selection(id) == PortablePhotoSelection::untouched() && !seen.contains(id);
  });
}

PhotoIDList matchingCandidateIDs(
    const PhotoComparisonFilterSpec& filter, const PhotoIDList& orderedIDs,
    const std::map<std::string, LiveShootingPhotoAttributeMap>* photoAttributes) {
  return selection_detail::filtered(orderedIDs, [&](const std::string& id) {
    // The filter is asked with null when there are no attributes at all or none for this photo, so
    // it decides what that means.
    const LiveShootingPhotoAttributeMap* map = nullptr;
    if (photoAttributes != nullptr) {
      const auto it = photoAttributes->find(id);
      if (it != photoAttributes->end()) map = &it->second;
    }
    return filter.matches(map);
  });
}

// Writes the cursor's lists into the marks and returns what each touched photo had before. Queued
// photos are not touched. Callers must update the lists and the round first, as both are read
// here.
PhotoSelectionMap commit(const PhotoSelectionCursor& cursor, PhotoSelectionMap& selections) {
  // Runs after every decision over the whole round so far, so each photo costs one map lookup and the
  // contender test is a hash set rather than a scan.
  const IDSet contenders(cursor.contenders.begin(), cursor.contenders.end());
  PhotoSelectionMap before;
  const auto remember = [&](const std::string& id) -> PortablePhotoSelection& {
    auto [mark, inserted] = selections.try_emplace(id);
    // The first report of a photo wins, so an ID listed twice still returns its mark from before
    // this call. A freshly created entry is reported as untouched.
    before.try_emplace(id, inserted ? PortablePhotoSelection::untouched() : mark->second);
    return mark->second;
  };
  for (const auto& id : cursor.eliminated) {
    // A photo in both lists counts as a contender and is not rejected on the way.
    if (contenders.contains(id)) continue;
    PortablePhotoSelection& mark = remember(id);
    // Only the state changes. The level stays as a record of how far the photo had come.
    mark.state = PhotoSelectionState::rejected;
  }
  for (const auto& id : cursor.contenders) {
    PortablePhotoSelection& mark = remember(id);
    // The level never drops: a photo at level 3 that is a contender in round 1 stays at 3, while
    // one at level 1 in round 2 rises to 2.
    mark = {PhotoSelectionState::selected, std::max(mark.level, cursor.round)};
  }
  return before;
}

// Queued arrivals do not count as open, since the round size does not include them. With size 5
// and queue [D, E, X], X being an arrival, two are open and the result is 3 of 5. The bounds keep
// the first value from going negative and the total from falling below the open photos.
PhotoSelectionProgress progress(const std::string& key, const PhotoSelectionWorkspace& workspace) {
  const PhotoSelectionCursor* cursor = workspace.cursor(key);
  if (cursor == nullptr) return {};
  const auto pending = static_cast<std::int64_t>(
      std::count_if(cursor->queue.begin(), cursor->queue.end(),
                    [&](const std::string& id) { return !contains(cursor->arrivals, id); }));
  return {std::max<std::int64_t>(0, cursor->roundSize - pending), std::max(cursor->roundSize, pending)};
}

// Rejected photos are ignored even at a high level. The result is 0 when nothing is selected.
std::int64_t finalLevel(const PhotoIDList& orderedIDs, const PhotoSelectionWorkspace& workspace) {
  std::int64_t level = 0;
  for (const auto& id : orderedIDs) {
    const PortablePhotoSelection mark = workspace.selection(id);
    if (mark.state == PhotoSelectionState::selected) level = std::max(level, mark.level);
  }
  return level;
}

// Picks only the highest level reached. With A selected at 2, B selected at 1 and C rejected at 2,
// the level is 2 and the result is [A].
PhotoIDList completedSelection(const PhotoIDList& orderedIDs, const PhotoSelectionWorkspace& workspace) {
  const std::int64_t level = finalLevel(orderedIDs, workspace);
  if (level <= 0) return {};
  return selection_detail::filtered(orderedIDs, [&](const std::string& id) {
    const PortablePhotoSelection mark = workspace.selection(id);
    return mark.state == PhotoSelectionState::selected && mark.level == level;
  });
}

std::set<std::string> completedSelectionUnion(const PhotoSelectionWorkspace& workspace,
                                              const std::set<std::string>* existingPhotoIDs) {
  std::set<std::string> result;
  const auto addPicks = [&](const PhotoIDList& ids) {
    // Missing photos are dropped before the final level is worked out. Otherwise a deleted photo
    // at level 3 would raise the level and hide existing picks at level 2. A null set means no
    // restriction.
    const PhotoIDList kept =
        existingPhotoIDs == nullptr ? ids : selection_detail::filtered(ids, [&](const std::string& id) {
          return existingPhotoIDs->contains(id);
        });
    for (auto& id : completedSelection(kept, workspace)) result.insert(std::move(id));
  };

  std::set<std::string> comparisonKeys;
  for (const auto& [key, definition] : workspace.comparisons) {
    comparisonKeys.insert(key);
    // The comparison's own list comes first because the cursor's participants shrink to the
    // survivors in later rounds. Each comparison is judged by its own final level.
    if (!definition.participantIDs.empty()) {
      addPicks(definition.participantIDs);
    } else if (const PhotoSelectionCursor* cursor = workspace.cursor(key)) {
      addPicks(cursor->participants);
    }
  }
  for (const auto& [key, cursor] : workspace.cursors) {
    // The remaining cursors belong to no comparison. Skipping known keys keeps a comparison from
    // being judged again by its cursor's narrower list.
    if (!comparisonKeys.contains(key)) addPicks(cursor.participants);
  }
  return result;
}

}  // namespace kelmora::PhotoSelectionEngine
