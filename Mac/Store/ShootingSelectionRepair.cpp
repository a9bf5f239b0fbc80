/*
 * Each repair copies the held record, changes the copy and hands it to the record writer, and
 * skips the write when it finds nothing to change. The lock is held from the lookup on, but the
 * writer may release it while it writes, so a pointer to a held record must be looked up again
 * afterwards. The culling repair itself needs no lock, as it works only on the session passed to
 * it.
 */
#include "Mac/Store/ShootingSelectionRepair.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/StandardizationReferenceListing.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"

namespace kelmora {

std::optional<LiveShootingSession> ShootingSelectionRepair::repairReferenceSelection(
    const UUID& sessionID, const std::optional<std::set<UUID>>& existingIDs) {
  // Listed before the lock so a slow disk holds up no other store operation.
  std::optional<std::set<UUID>> existing = existingIDs;
  // `root()` takes the store's lock itself, so it has to be called before `lock` below is taken.
  if (!existing) existing = StandardizationReferenceListing::listIDs(records_.root());

  MutexLock lock(records_.mutex());
  const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr) return std::nullopt;
  if (!existing) return *held;  // an unreadable folder says nothing about which references exist
  LiveShootingSession session = *held;
  // False means every selected reference still exists, so neither the date nor the file is
  // touched.
  if (!session.normalizeReferenceSelection(*existing)) return session;
  session.updatedAt = Date::now().wholeSeconds();
  writer_.persistOrKeepUnsavedUnlocked(session);
  // The write released the lock: the shooting may have gone meanwhile.
  const LiveShootingSession* stored = records_.sessionUnlocked(sessionID);
  // Prefers the held record, which may carry a change made by another thread during the write; if
  // the shooting is gone, the caller gets the repaired copy.
  return stored == nullptr ? session : *stored;
}

bool ShootingSelectionRepair::selectReference(const UUID& sessionID, const UUID& referenceID) {
  MutexLock lock(records_.mutex());
  const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr) return false;
  const auto& selected = held->selectedReferenceIDs;
  // A reference already selected counts as success without a write, so repeated calls add no
  // duplicate.
  if (selected && std::find(selected->begin(), selected->end(), referenceID) != selected->end()) return true;
  LiveShootingSession session = *held;
  // An absent selection starts as an empty list and ends up holding just this reference.
  auto ids = session.selectedReferenceIDs.value_or(std::vector<UUID>{});
  ids.push_back(referenceID);
  session.selectedReferenceIDs = std::move(ids);
  session.updatedAt = Date::now().wholeSeconds();
  return writer_.persistUnlocked(std::move(session)).has_value();
}

bool ShootingSelectionRepair::reconcileDanglingSelection(const UUID& sessionID) {
  MutexLock lock(records_.mutex());
  LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr) return false;
  LiveShootingSession session = *held;
  const auto selectionsBefore = session.selections;
  const auto cursorsBefore = session.selectionCursors;
  stripDanglingSelection(session);
  if (session.selections == selectionsBefore && session.selectionCursors == cursorsBefore) return false;
  session.updatedAt = Date::now().wholeSeconds();
  *held = session;
  // `session` is moved away here, so the held record has to be set from it first.
  writer_.persistOrKeepUnsavedUnlocked(std::move(session));
  return true;
}

// Gathers the three optional maps into one workspace, drops the marks of absent photos, lets the
// selection engine repair one cursor key at a time, and puts the maps back.
void ShootingSelectionRepair::stripDanglingSelection(LiveShootingSession& session) {
  std::set<std::string> present;
  for (const auto& photo : session.photos) present.insert(photo.photoID);

  PhotoSelectionWorkspace workspace;
  if (session.selections) workspace.selections = *session.selections;
  if (session.selectionCursors) workspace.cursors = *session.selectionCursors;
  if (session.selectionComparisons) workspace.comparisons = *session.selectionComparisons;

  std::erase_if(workspace.selections, [&](const auto& entry) { return !present.contains(entry.first); });

  // The keys are copied first because each repair replaces the whole workspace, which would break
  // a loop running over its cursors.
  std::vector<std::string> keys;
  for (const auto& [key, cursor] : workspace.cursors) keys.push_back(key);
  for (const auto& key : keys) {
    const PhotoSelectionCursor* cursor = workspace.cursor(key);
    if (cursor == nullptr) continue;  // removed while repairing an earlier key
    PhotoIDList ordered;
    // A comparison without participants (an older file's) is culled over its cursor's group.
    if (auto comparison = workspace.comparisons.find(key);
        comparison != workspace.comparisons.end() && !comparison->second.participantIDs.empty()) {
      // Keeps the participants' order: p1, p2, p3 with p2 gone gives p1, p3. If all are gone, the
      // repair still runs, with an empty list.
      for (const auto& id : comparison->second.participantIDs) {
        if (present.contains(id)) ordered.push_back(id);
      }
    } else {
      for (const auto& photo : session.photosInSelectionOrder(cursor->groupID))
        ordered.push_back(photo.photoID);
    }
    workspace = PhotoSelectionEngine::repair(key, ordered, std::move(workspace), Date::now());
  }

  // An empty map and an absent one compare unequal, so a record that stored an empty `selections`
  // map counts as changed in `reconcileDanglingSelection`.
  auto absentWhenEmpty = [](auto& target, auto&& map) {
    if (map.empty()) {
      target.reset();
    } else {
      target = std::move(map);
    }
  };
  absentWhenEmpty(session.selections, std::move(workspace.selections));
  absentWhenEmpty(session.selectionCursors, std::move(workspace.cursors));
  absentWhenEmpty(session.selectionComparisons, std::move(workspace.comparisons));
}

}  // namespace kelmora
