/*
 * Brings a session's selection data back in line with the photos it still holds, and stamps a
 * photo's modification time. The three optional maps are gathered into one workspace, repaired
 * cursor by cursor, then moved back into the session. Both methods change only the session passed
 * in and leave saving to the caller.
 */
#include <set>
#include <string>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"

namespace kelmora {

void LiveShootingStore::stripDanglingSelection(LiveShootingSession& session) {
  std::set<std::string> present;
  for (const auto& photo : session.photos) present.insert(photo.photoID);

  PhotoSelectionWorkspace workspace;
  if (session.selections) workspace.selections = *session.selections;
  if (session.selectionCursors) workspace.cursors = *session.selectionCursors;
  if (session.selectionComparisons) workspace.comparisons = *session.selectionComparisons;

  std::erase_if(workspace.selections, [&](const auto& entry) { return !present.contains(entry.first); });

  // The keys are copied first because each repair replaces the whole workspace, which would
  // invalidate an iterator over its cursors.
  std::vector<std::string> keys;
  for (const auto& [key, cursor] : workspace.cursors) keys.push_back(key);
  for (const auto& key : keys) {
    const PhotoSelectionCursor* cursor = workspace.cursor(key);
    if (cursor == nullptr) continue;  // removed while repairing an earlier key
    PhotoIDList ordered;
    // An open comparison narrows the order to its remaining participants: A, B, C with B gone
    // gives A, C.
    if (auto comparison = workspace.comparisons.find(key); comparison != workspace.comparisons.end()) {
      for (const auto& id : comparison->second.participantIDs) {
        if (present.contains(id)) ordered.push_back(id);
      }
    } else {
      for (const auto& photo : session.photosInSelectionOrder(cursor->groupID))
        ordered.push_back(photo.photoID);
    }
    workspace = PhotoSelectionEngine::repair(key, ordered, std::move(workspace), Date::now());
  }

  // An empty map is stored as no value, so a session without selections carries none of the three
  // fields.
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

void LiveShootingStore::stampContentModified(LiveShootingSession& session, const std::string& photoID,
                                             Date at) {
  // An unknown photoID changes nothing.
  if (auto* photo = session.photo(photoID)) photo->contentModifiedAt = at;
}

}  // namespace kelmora
