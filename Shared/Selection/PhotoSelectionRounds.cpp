// The round operations of the selection engine: what a culling screen calls.
#include "Shared/Selection/PhotoComparisonScreen.hpp"
#include "Shared/Selection/PhotoIDLists.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "Shared/Selection/PhotoSelectionSlice.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace kelmora {

using selection_detail::appendUnlessPresent;
using selection_detail::contains;
using selection_detail::filtered;
using selection_detail::removeAll;

namespace PhotoSelectionEngine {

namespace {

// Callers take the front of this list as the round's favourite and the rest as its contenders or
// queue, so the order of `orderedIDs` decides who is shown first.
PhotoIDList selectedAtLeast(const PhotoIDList& orderedIDs, const PhotoSelectionWorkspace& workspace,
                            std::int64_t level) {
  return filtered(orderedIDs,
                  [&](const std::string& id) { return workspace.selection(id).isSelectedAtLeast(level); });
}

// Archived decisions are history only, never undone: what a full-form decision kept for its undo goes.
void moveDecisionsToArchive(PhotoSelectionCursor& cursor) {
  for (PhotoSelectionDecision& decision : cursor.decisions) {
    // Asked while the three lists still stand as `decide` left them. A compact decision holds only
    // the marks that changed, so it keeps them in the archive.
    if (!decision.isCompact()) decision.selectionsBefore.reset();
    decision.queueBefore.clear();
    decision.contendersBefore.clear();
    decision.eliminatedBefore.clear();
    // The moved-from entries stay in `decisions` until the `clear` after the loop, so nothing may
    // read them in between.
    cursor.archive.push_back(std::move(decision));
  }
  cursor.decisions.clear();
}

// The entries of `before` whose photo's mark is now another.
PhotoSelectionMap changedMarks(PhotoSelectionMap before, const PhotoSelectionMap& selections) {
  // A photo without an entry in `selections` counts as untouched. If A was selected at level 1 and
  // B untouched, and keeping both in round 1 leaves A as it was and selects B, only B's old mark
  // stays; `undo` then needs to write back just that one.
  std::erase_if(before, [&](const auto& entry) {
    const auto now = selections.find(entry.first);
    const PortablePhotoSelection mark =
        now == selections.end() ? PortablePhotoSelection::untouched() : now->second;
    return mark == entry.second;
  });
  return before;
}

std::optional<std::int64_t> indexOf(const PhotoIDList& list, const std::string& id) {
  const auto it = std::find(list.begin(), list.end(), id);
  if (it == list.end()) return std::nullopt;
  return static_cast<std::int64_t>(it - list.begin());
}

// Takes back a compact decision from the cursor as it is now: the inverse of the list moves `decide`
// made. Photos that joined the queue since stay in it, and the round size keeps what the upkeep made
// of it, since `decide` never changes it.
void invertCompact(const PhotoSelectionDecision& decision, PhotoSelectionCursor& cursor) {
  const std::string& challenger = decision.challengerID;
  const std::string& favorite = decision.favoriteIDBefore;
  // Each case takes back only the list moves its kind made in `decide`; the queue and the
  // favourite are put back after the switch, the same way for all three.
  switch (decision.kind) {
    case PhotoSelectionDecisionKind::keepCurrent:
      removeAll(cursor.eliminated, challenger);
      break;
    case PhotoSelectionDecisionKind::keepBoth:
      removeAll(cursor.contenders, challenger);
      break;
    case PhotoSelectionDecisionKind::replaceCurrent:
      // The challenger goes first so that the stored index fits the list again. With contenders
      // [A, B, C], favourite B at index 1 and challenger D, `decide` leaves [A, C, D]; removing D
      // gives [A, C], and inserting B at 1 gives [A, B, C].
      removeAll(cursor.contenders, challenger);
      removeAll(cursor.eliminated, favorite);
      if (decision.favoriteIndexBefore && !contains(cursor.contenders, favorite)) {
        // `repair` may have dropped contenders since the decision, so the old index can lie past
        // the end. The clamp then inserts at the end: index 2 in a list of one becomes 1.
        const auto at = std::clamp<std::int64_t>(*decision.favoriteIndexBefore, 0,
                                                 static_cast<std::int64_t>(cursor.contenders.size()));
        cursor.contenders.insert(cursor.contenders.begin() + at, favorite);
      }
      break;
  }
  // Removing before inserting leaves the challenger in the queue once, at the front, where
  // `decide` will take it up again.
  removeAll(cursor.queue, challenger);
  cursor.queue.insert(cursor.queue.begin(), challenger);
  // A later decision that the upkeep took away (its photo left the shooting) may have eliminated this
  // favourite: it comes back as the contender it was.
  removeAll(cursor.eliminated, favorite);
  if (!contains(cursor.contenders, favorite)) cursor.contenders.insert(cursor.contenders.begin(), favorite);
  cursor.favoriteID = favorite;
  cursor.phase = decision.phaseBefore;
}

}  // namespace

// Works on its own copy of the workspace and returns it, so nothing changes for the caller until
// the result is stored. An existing cursor under `key` is dropped first, even when there are no
// photos to start with; the marks in `selections` stay and shape the new round.
PhotoSelectionWorkspace start(const std::string& key, const std::optional<UUID>& groupID,
                              const PhotoIDList& orderedIDs, PhotoSelectionWorkspace workspace, Date now) {
  workspace.cursors.erase(key);
  if (orderedIDs.empty()) return workspace;

  // Photos already selected at level 1 or higher are not asked about again. For [A, B, C, D] with
  // B and D kept, the favourite is B, the contenders are [B, D] and the queue is [A, C].
  const PhotoIDList kept = selectedAtLeast(orderedIDs, workspace, 1);
  PhotoSelectionCursor cursor;
  cursor.id = UUID::random();
  cursor.groupID = groupID;
  cursor.round = 1;
  // With nothing kept, the first photo stands as favourite without a decision: [A, B, C] gives
  // favourite A, contenders [A] and queue [B, C].
  if (kept.empty()) {
    cursor.favoriteID = orderedIDs.front();
    cursor.contenders = {orderedIDs.front()};
    cursor.queue.assign(orderedIDs.begin() + 1, orderedIDs.end());
  } else {
    const std::unordered_set<std::string> keptSet(kept.begin(), kept.end());
    cursor.favoriteID = kept.front();
    cursor.contenders = kept;
    cursor.queue = filtered(orderedIDs, [&](const std::string& id) { return !keptSet.contains(id); });
  }
  cursor.phase = cursor.queue.empty() ? PhotoSelectionPhase::roundCompleted : PhotoSelectionPhase::running;
  cursor.participants = orderedIDs;
  // Counts the kept photos too, so `progress` treats them as already done: four photos with two of
  // them queued start at 2 of 4.
  cursor.roundSize = static_cast<std::int64_t>(orderedIDs.size());
  cursor.startedAt = now;
  cursor.updatedAt = now;

  recordParticipants(key, orderedIDs, workspace, now);
  // A lone photo, or photos all kept already, end the round at once and are marked now.
  if (!kept.empty() || cursor.queue.empty()) commit(cursor, workspace.selections);
  workspace.cursors[key] = std::move(cursor);
  return workspace;
}

// Settles the favourite against the front of the queue. It records how to take the step back,
// moves the two photos between the lists, writes the marks through `commit` and ends the round
// once the queue is empty.
PhotoSelectionWorkspace decide(PhotoSelectionDecisionKind kind, const std::string& key,
                               PhotoSelectionWorkspace workspace, Date now) {
  const auto stored = workspace.cursors.find(key);
  if (stored == workspace.cursors.end()) return workspace;
  PhotoSelectionCursor& cursor = stored->second;
  // These checks make the later uses of `*favoriteID` and `queue.front()` valid and keep a photo
  // from being compared with itself. When one fails, the workspace comes back unchanged, with no
  // decision recorded.
  if (cursor.phase != PhotoSelectionPhase::running || !cursor.favoriteID || cursor.queue.empty() ||
      cursor.queue.front() == *cursor.favoriteID) {
    return workspace;
  }
  // Both IDs are copies on purpose: further down, `favoriteID` is overwritten and the front of the
  // queue erased, which would change or invalidate references.
  const std::string favorite = *cursor.favoriteID;
  const std::string challenger = cursor.queue.front();

  // The compact form is exact while each photo sits in one list, as the engine keeps it; a cursor that
  // breaks that (a hand-edited file, callers with duplicate IDs) records the lists as they stand.
  const bool compact = !contains(cursor.contenders, challenger) && !contains(cursor.eliminated, challenger) &&
                       contains(cursor.contenders, favorite) && !contains(cursor.eliminated, favorite);

  PhotoSelectionDecision decision;
  decision.id = UUID::random();
  decision.round = cursor.round;
  decision.favoriteID = favorite;
  decision.challengerID = challenger;
  decision.kind = kind;
  decision.date = now;
  // Both marks must be read before `commit` runs below, since that is where they change.
  decision.favoriteBefore = workspace.selection(favorite);
  decision.challengerBefore = workspace.selection(challenger);
  decision.favoriteIDBefore = favorite;
  decision.phaseBefore = PhotoSelectionPhase::running;
  decision.roundSizeBefore = cursor.roundSize;
  if (compact) {
    // Only this kind takes the favourite out of the contenders, so only its undo needs a position.
    // The compact test has already made sure that the favourite is in the list.
    if (kind == PhotoSelectionDecisionKind::replaceCurrent) {
      decision.favoriteIndexBefore = indexOf(cursor.contenders, favorite);
    }
  } else {
    // Copied before the switch moves anything, so `undo` can put the lists back whole.
    decision.queueBefore = cursor.queue;
    decision.contendersBefore = cursor.contenders;
    decision.eliminatedBefore = cursor.eliminated;
  }

  // Each case leaves the challenger in exactly one of contenders and eliminated, which is why
  // every append is paired with a removal from the other list. Keeping both leaves the favourite
  // in place; the challenger only joins the contenders.
  switch (kind) {
    case PhotoSelectionDecisionKind::keepCurrent:
      appendUnlessPresent(cursor.eliminated, challenger);
      removeAll(cursor.contenders, challenger);
      break;
    case PhotoSelectionDecisionKind::keepBoth:
      appendUnlessPresent(cursor.contenders, challenger);
      removeAll(cursor.eliminated, challenger);
      break;
    case PhotoSelectionDecisionKind::replaceCurrent:
      // For contenders [A, B] with favourite A and challenger C, this gives contenders [B, C],
      // adds A to the eliminated and makes C the favourite that meets the next photo.
      removeAll(cursor.contenders, favorite);
      appendUnlessPresent(cursor.eliminated, favorite);
      appendUnlessPresent(cursor.contenders, challenger);
      removeAll(cursor.eliminated, challenger);
      cursor.favoriteID = challenger;
      break;
  }
  cursor.queue.erase(cursor.queue.begin());

  // The commit reports the marks before of every photo of the round (the favourite and the challenger
  // among them); the full form keeps them all, the compact form those the commit changed.
  PhotoSelectionMap before = commit(cursor, workspace.selections);
  // `commit` reports only photos in the contenders or the eliminated. A favourite in neither list
  // is added here with the mark read earlier; an entry that `commit` did report is left as it is.
  before.try_emplace(favorite, decision.favoriteBefore);
  before.try_emplace(challenger, decision.challengerBefore);
  decision.selectionsBefore =
      compact ? changedMarks(std::move(before), workspace.selections) : std::move(before);
  if (cursor.queue.empty()) cursor.phase = PhotoSelectionPhase::roundCompleted;
  cursor.decisions.push_back(std::move(decision));
  cursor.updatedAt = now;
  return workspace;
}

// Reverts the latest decision, marks first and then the cursor. Decisions leave the list when a
// new round begins, so an undo cannot reach back into an earlier round.
PhotoSelectionWorkspace undo(const std::string& key, PhotoSelectionWorkspace workspace, Date now) {
  const auto stored = workspace.cursors.find(key);
  if (stored == workspace.cursors.end() || stored->second.decisions.empty()) return workspace;
  PhotoSelectionCursor& cursor = stored->second;
  PhotoSelectionDecision decision = std::move(cursor.decisions.back());
  cursor.decisions.pop_back();

  if (decision.selectionsBefore) {
    for (const auto& [id, mark] : *decision.selectionsBefore) {
      // `commit` creates entries for photos that had none. Erasing them again, instead of storing
      // an untouched mark, keeps the map small and reads the same, because `selection` returns
      // untouched for a missing entry.
      if (mark == PortablePhotoSelection::untouched()) {
        workspace.selections.erase(id);
      } else {
        workspace.selections[id] = mark;
      }
    }
  }
  if (decision.isCompact()) {
    invertCompact(decision, cursor);
  } else {
    cursor.favoriteID = std::move(decision.favoriteIDBefore);
    cursor.queue = std::move(decision.queueBefore);
    cursor.contenders = std::move(decision.contendersBefore);
    cursor.eliminated = std::move(decision.eliminatedBefore);
    cursor.phase = decision.phaseBefore;
    cursor.roundSize = decision.roundSizeBefore;
  }
  cursor.updatedAt = now;
  return workspace;
}

// Opens a further round among the photos that survived the current one. It does nothing while a
// round is still running, but accepts a cursor that `finish` has closed.
PhotoSelectionWorkspace beginNextRound(const std::string& key, const PhotoIDList& orderedIDs,
                                       PhotoSelectionWorkspace workspace, Date now) {
  const auto stored = workspace.cursors.find(key);
  if (stored == workspace.cursors.end() || stored->second.phase == PhotoSelectionPhase::running) {
    return workspace;
  }
  PhotoSelectionCursor& cursor = stored->second;
  const std::int64_t round = cursor.round;
  // `commit` raises each contender to at least the current round, so this level picks the
  // survivors. After round 1 with A and C selected and B rejected, the next list is [A, C]:
  // favourite A, queue [C], round 2.
  PhotoIDList next = selectedAtLeast(orderedIDs, workspace, round);

  // Empties `decisions`, so `undo` has nothing to take back until the new round sees its first
  // decision.
  moveDecisionsToArchive(cursor);
  cursor.round = round + 1;
  cursor.updatedAt = now;
  cursor.eliminated.clear();
  cursor.arrivals.clear();
  cursor.participants = next;
  // No survivor means the culling is over. The cursor stays as a completed one with empty lists,
  // and its round number has already moved on.
  if (next.empty()) {
    cursor.phase = PhotoSelectionPhase::completed;
    cursor.favoriteID.reset();
    cursor.contenders.clear();
    cursor.queue.clear();
    cursor.roundSize = 0;
    return workspace;
  }
  cursor.favoriteID = next.front();
  cursor.contenders = {next.front()};
  cursor.queue.assign(next.begin() + 1, next.end());
  cursor.roundSize = static_cast<std::int64_t>(next.size());
  if (cursor.queue.empty()) {
    cursor.phase = PhotoSelectionPhase::roundCompleted;
    // A single survivor wins the round without a comparison. The round was raised above, so a
    // photo at level 1 entering round 2 alone is marked level 2 here.
    commit(cursor, workspace.selections);
  } else {
    cursor.phase = PhotoSelectionPhase::running;
  }
  return workspace;
}

// Brings photos that appeared after the start into the culling, depending on the state of the
// cursor: round 1 is extended, a later round that has ended gives way to a new round 1, and a
// later round still running is left alone.
PhotoSelectionWorkspace includeNew(const std::string& key, const PhotoIDList& orderedIDs,
                                   PhotoSelectionWorkspace workspace, Date now) {
  const auto stored = workspace.cursors.find(key);
  if (stored == workspace.cursors.end()) return workspace;
  const PhotoIDList pending = pendingNewIDs(key, orderedIDs, workspace);
  if (pending.empty()) return workspace;
  PhotoSelectionCursor& cursor = stored->second;

  if (cursor.round <= 1) {
    // A favourite that is unset or no longer among the photos is replaced by the first new one.
    // With new photos [X, Y], X becomes favourite and contender and only Y is queued.
    if (cursor.favoriteID && contains(orderedIDs, *cursor.favoriteID)) {
      cursor.queue.insert(cursor.queue.end(), pending.begin(), pending.end());
    } else {
      appendUnlessPresent(cursor.contenders, pending.front());
      cursor.favoriteID = pending.front();
      cursor.queue.insert(cursor.queue.end(), pending.begin() + 1, pending.end());
    }
    // `pendingNewIDs` skips participants, so a photo taken in here is not offered as new again.
    for (const auto& id : pending) appendUnlessPresent(cursor.participants, id);
    // The size grows by every new photo, including one that became the favourite. `absorbArrivals`
    // instead leaves the size alone and lists its photos as arrivals.
    cursor.roundSize += static_cast<std::int64_t>(pending.size());
    // A round that had ended runs again once there is something to compare. Its decisions stay in
    // place, so they can still be undone.
    if (cursor.phase != PhotoSelectionPhase::running && !cursor.queue.empty()) {
      cursor.phase = PhotoSelectionPhase::running;
    }
  } else if (cursor.phase != PhotoSelectionPhase::running) {
    // The new round covers the new photos only. Earlier picks leave the cursor but keep their
    // marks, because `commit` touches only photos in the cursor's contenders and eliminated.
    moveDecisionsToArchive(cursor);
    cursor.round = 1;
    cursor.participants = pending;
    cursor.favoriteID = pending.front();
    cursor.contenders = {pending.front()};
    cursor.eliminated.clear();
    cursor.arrivals.clear();
    cursor.queue.assign(pending.begin() + 1, pending.end());
    cursor.roundSize = static_cast<std::int64_t>(pending.size());
    if (cursor.queue.empty()) {
      cursor.phase = PhotoSelectionPhase::roundCompleted;
      // A single new photo is selected at once, at level 1, as the round was set back to 1.
      commit(cursor, workspace.selections);
    } else {
      cursor.phase = PhotoSelectionPhase::running;
    }
  } else {
    // The new photos stay out of the running later round. Their marks are still untouched, so
    // `pendingNewIDs` goes on reporting them.
    return workspace;
  }
  cursor.updatedAt = now;
  recordParticipants(key, pending, workspace, now);
  return workspace;
}

// Switches which contender the next photo is compared with. The queue and the marks stay as they
// are and no decision is recorded, so `undo` does not step back over a switch; it returns to the
// favourite of the decision it reverts. This is also how a favourite can sit in the middle of the
// contenders, which is why `decide` stores its index.
PhotoSelectionWorkspace focus(const std::string& key, const std::string& favoriteID,
                              const PhotoIDList& orderedIDs, PhotoSelectionWorkspace workspace, Date now) {
  const auto stored = workspace.cursors.find(key);
  if (stored == workspace.cursors.end() || stored->second.phase != PhotoSelectionPhase::running) {
    return workspace;
  }
  if (!contains(activeFavorites(key, orderedIDs, workspace), favoriteID)) return workspace;
  stored->second.favoriteID = favoriteID;
  stored->second.updatedAt = now;
  return workspace;
}

// Ends the culling early. No commit is needed, since `decide` writes the marks after each step;
// photos still queued keep the marks they had. The decisions stay, and undoing one sets the phase
// back to running.
PhotoSelectionWorkspace finish(const std::string& key, PhotoSelectionWorkspace workspace, Date now) {
  const auto stored = workspace.cursors.find(key);
  if (stored == workspace.cursors.end()) return workspace;
  stored->second.phase = PhotoSelectionPhase::completed;
  stored->second.updatedAt = now;
  return workspace;
}

// Forgets the marks of the given photos and the cursor. Marks of other photos and the stored
// comparison, with its participants, remain.
PhotoSelectionWorkspace reset(const std::string& key, const PhotoIDList& orderedIDs,
                              PhotoSelectionWorkspace workspace) {
  for (const auto& id : orderedIDs) workspace.selections.erase(id);
  workspace.cursors.erase(key);
  return workspace;
}

std::optional<std::string> challengerID(const std::string& key, const PhotoSelectionWorkspace& workspace) {
  const PhotoSelectionCursor* cursor = workspace.cursor(key);
  if (cursor == nullptr || cursor->phase != PhotoSelectionPhase::running || cursor->queue.empty()) {
    return std::nullopt;
  }
  return cursor->queue.front();
}

// Answers from the contenders, in the order of `orderedIDs`; without any, from a running
// favourite; and last from the marks. Contenders that exist but are all absent from `orderedIDs`
// give an empty list, not the next fallback.
PhotoIDList activeFavorites(const std::string& key, const PhotoIDList& orderedIDs,
                            const PhotoSelectionWorkspace& workspace) {
  const PhotoSelectionCursor* cursor = workspace.cursor(key);
  if (cursor == nullptr) return {};
  if (!cursor->contenders.empty()) {
    return filtered(orderedIDs, [&](const std::string& id) { return contains(cursor->contenders, id); });
  }
  if (cursor->phase == PhotoSelectionPhase::running && cursor->favoriteID &&
      contains(orderedIDs, *cursor->favoriteID)) {
    return {*cursor->favoriteID};
  }
  // The lower bound of 1 keeps a cursor with a round below 1 from asking for level 0.
  return selectedAtLeast(orderedIDs, workspace, std::max<std::int64_t>(1, cursor->round));
}

// Does nothing for a key without a stored comparison. With one, IDs are only added, and
// `updatedAt` moves even when all were known.
void recordParticipants(const std::string& comparisonKey, const PhotoIDList& participantIDs,
                        PhotoSelectionWorkspace& workspace, Date now) {
  const auto stored = workspace.comparisons.find(comparisonKey);
  if (stored == workspace.comparisons.end()) return;
  for (const auto& id : participantIDs) appendUnlessPresent(stored->second.participantIDs, id);
  stored->second.updatedAt = now;
}

// Every requested ID gets an entry, untouched if it had no mark, so writing the snapshot back can
// also clear marks set later.
PhotoSelectionMap snapshotSelections(const std::set<std::string>& photoIDs, const PhotoSelectionMap& from) {
  PhotoSelectionMap snapshot;
  for (const auto& id : photoIDs) {
    const auto it = from.find(id);
    snapshot.emplace(id, it == from.end() ? PortablePhotoSelection::untouched() : it->second);
  }
  return snapshot;
}

PhotoIDList pendingCandidateIDs(const std::string& comparisonKey, const PhotoIDList& matchingIDs,
                                const PhotoSelectionWorkspace& workspace) {
  return pendingNewIDs(comparisonKey, matchingIDs, workspace);
}

bool browseSliceIncludes(PhotoSelectionSlice slice, const std::string& photoID,
                         const PortablePhotoSelection& selection,
                         const std::set<std::string>& completedFavorites) {
  switch (slice) {
    case PhotoSelectionSlice::all:
      return true;
    case PhotoSelectionSlice::preselection:
      // The state is not checked. A photo selected in round 1 and eliminated in round 2 is
      // rejected but keeps level 1, so it shows in both this slice and the rejected one.
      return selection.level >= 1 && !completedFavorites.contains(photoID);
    case PhotoSelectionSlice::final:
      return completedFavorites.contains(photoID);
    case PhotoSelectionSlice::rejected:
      return selection.state == PhotoSelectionState::rejected;
    case PhotoSelectionSlice::unreviewed:
      return selection.state == PhotoSelectionState::unreviewed;
  }
  return false;
}

}  // namespace PhotoSelectionEngine

bool photoSelectionSliceIncludes(PhotoSelectionSlice slice, const PortablePhotoSelection& selection,
                                 std::int64_t finalLevel) {
  // `finalLevel` yields 0 when nothing is selected; requiring at least 1 then leaves the final
  // slice empty. With final level 2, a photo selected at 1 is preselection and one selected at 2
  // is final.
  const bool isFinal =
      selection.state == PhotoSelectionState::selected && finalLevel >= 1 && selection.level == finalLevel;
  switch (slice) {
    case PhotoSelectionSlice::all:
      return true;
    case PhotoSelectionSlice::preselection:
      return selection.level >= 1 && !isFinal;
    case PhotoSelectionSlice::final:
      return isFinal;
    case PhotoSelectionSlice::rejected:
      return selection.state == PhotoSelectionState::rejected;
    case PhotoSelectionSlice::unreviewed:
      return selection.state == PhotoSelectionState::unreviewed;
  }
  return false;
}

PhotoComparisonScreen resolvePhotoComparisonScreen(const std::vector<std::string>& orderedIDs,
                                                   const PhotoSelectionWorkspace& workspace,
                                                   const std::string& key) {
  // An empty list wins over a cursor, and a cursor wins over the photo count: a single photo whose
  // round has ended shows as finished, not as lone.
  if (orderedIDs.empty()) return PhotoComparisonScreen::empty;
  if (const PhotoSelectionCursor* cursor = workspace.cursor(key)) {
    return cursor->phase == PhotoSelectionPhase::running ? PhotoComparisonScreen::paused
                                                         : PhotoComparisonScreen::finished;
  }
  return orderedIDs.size() == 1 ? PhotoComparisonScreen::lone : PhotoComparisonScreen::ready;
}

}  // namespace kelmora
