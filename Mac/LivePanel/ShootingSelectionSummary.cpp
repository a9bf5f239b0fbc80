/*
 * Derives a group's culling summary from the session record. make puts the group's photo IDs in
 * selection order, asks the engine for the final level, counts judged and selected photos in one
 * loop, and lets the stored cursor decide the way in. workspaceOf copies the culling maps out of
 * the session; a caller with several groups does that once and passes the result on, while the
 * two-argument make copies them on every call.
 */
#include "Mac/LivePanel/ShootingSelectionSummary.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// The IDs of the group's photos in the order of LiveShootingSession::photosInSelectionOrder (capture
// date, else receive date, then NFC photo ID; stable), without copying the photo records.
PhotoIDList photoIDsInSelectionOrder(const LiveShootingSession& session, const std::optional<UUID>& groupID) {
  // The NFC form is computed once per photo instead of in every comparison. The id pointer refers
  // into session.photos, which stays unchanged during the call.
  struct Keyed {
    Date time;
    std::string nfc;
    const std::string* id;
  };
  std::vector<Keyed> keyed;
  for (const auto& photo : session.photos) {
    // Two empty optionals compare equal, so an empty groupID picks exactly the photos without a
    // group.
    if (photo.groupID != groupID) continue;
    keyed.push_back(
        {photo.captureDate.value_or(photo.receivedAt), normalizedNFC(photo.photoID), &photo.photoID});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.time != b.time) return a.time < b.time;
    return a.nfc < b.nfc;
  });
  PhotoIDList ids;
  ids.reserve(keyed.size());
  // Returns the IDs as stored, not their NFC form, because make looks up the selection records
  // with them.
  for (const Keyed& k : keyed) ids.push_back(*k.id);
  return ids;
}

}  // namespace

PhotoSelectionWorkspace ShootingSelectionSummary::workspaceOf(const LiveShootingSession& session) {
  PhotoSelectionWorkspace workspace;
  workspace.selections = session.selections.value_or(PhotoSelectionMap{});
  workspace.cursors = session.selectionCursors.value_or(std::map<std::string, PhotoSelectionCursor>{});
  workspace.comparisons =
      session.selectionComparisons.value_or(std::map<std::string, PhotoComparisonDefinition>{});
  return workspace;
}

ShootingSelectionSummary ShootingSelectionSummary::make(const std::optional<UUID>& groupID,
                                                        const LiveShootingSession& session) {
  return make(groupID, session, workspaceOf(session));
}

ShootingSelectionSummary ShootingSelectionSummary::make(const std::optional<UUID>& groupID,
                                                        const LiveShootingSession& session,
                                                        const PhotoSelectionWorkspace& workspace) {
  const PhotoIDList ordered = photoIDsInSelectionOrder(session, groupID);
  const std::int64_t finalLevel = PhotoSelectionEngine::finalLevel(ordered, workspace);
  ShootingSelectionSummary summary;
  std::int64_t judged = 0;
  for (const auto& id : ordered) {
    // A photo without a record counts as neither judged nor selected, and records of photos
    // outside this group are not reached.
    const auto found = workspace.selections.find(id);
    if (found == workspace.selections.end()) continue;
    if (found->second.state != PhotoSelectionState::unreviewed) ++judged;
    // Only a selection at the final level counts; below level 1 nothing does. With final level 2
    // and records selected at 2, selected at 1 and unreviewed, judged is 2 and selected is 1.
    if (finalLevel >= 1 && found->second.state == PhotoSelectionState::selected &&
        found->second.level == finalLevel)
      ++summary.selected;
  }

  const std::string key = PhotoSelectionEngine::groupKey(groupID);
  // A running cursor gives resume. A cursor in another phase gives edit, even with nothing judged.
  // Without a cursor, the judgements decide: none gives start, one or more gives edit.
  if (const PhotoSelectionCursor* cursor = workspace.cursor(key)) {
    if (cursor->phase == PhotoSelectionPhase::running) {
      const auto progress = PhotoSelectionEngine::progress(key, workspace);
      summary.entry = ShootingSelectionEntry::resume;
      summary.progress.value = ShootingSelectionProgress::Running{progress.done, progress.total};
      return summary;
    }
  } else if (judged < 1) {
    summary.entry = ShootingSelectionEntry::start;
    summary.progress.value = ShootingSelectionProgress::NotStarted{};
    return summary;
  }
  summary.entry = ShootingSelectionEntry::edit;
  summary.progress.value = ShootingSelectionProgress::Finished{judged, summary.selected};
  return summary;
}

}  // namespace kelmora
