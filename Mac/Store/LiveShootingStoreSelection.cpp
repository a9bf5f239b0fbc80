#include <set>
#include <string>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/StandardizationReferenceListing.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"

namespace kelmora {

std::optional<LiveShootingSession> LiveShootingStore::repairReferenceSelection(
    const UUID& sessionID, const std::optional<std::set<UUID>>& existingIDs) {
  // Listed before the lock so a slow disk holds up no other store operation.
  std::optional<std::set<UUID>> existing = existingIDs;
  if (!existing) existing = StandardizationReferenceListing::listIDs(root());

  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return std::nullopt;
  if (!existing) return it->second;  // an unreadable folder says nothing about which references exist
  LiveShootingSession session = it->second;
  if (!session.normalizeReferenceSelection(*existing)) return session;
  session.updatedAt = Date::now().wholeSeconds();
  (void)persistUnlocked(session);
  // The write released the lock: the shooting may have gone meanwhile.
  auto stored = sessions_.find(sessionID);
  return stored == sessions_.end() ? session : stored->second;
}

bool LiveShootingStore::reconcileDanglingSelection(const UUID& sessionID) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return false;
  LiveShootingSession session = it->second;
  const auto selectionsBefore = session.selections;
  const auto cursorsBefore = session.selectionCursors;
  stripDanglingSelection(session);
  if (session.selections == selectionsBefore && session.selectionCursors == cursorsBefore) return false;
  session.updatedAt = Date::now().wholeSeconds();
  sessions_[sessionID] = session;
  (void)persistUnlocked(std::move(session));
  return true;
}

void LiveShootingStore::stripDanglingSelection(LiveShootingSession& session) {
  std::set<std::string> present;
  for (const auto& photo : session.photos) present.insert(photo.photoID);

  PhotoSelectionWorkspace workspace;
  if (session.selections) workspace.selections = *session.selections;
  if (session.selectionCursors) workspace.cursors = *session.selectionCursors;
  if (session.selectionComparisons) workspace.comparisons = *session.selectionComparisons;

  std::erase_if(workspace.selections, [&](const auto& entry) { return !present.contains(entry.first); });

  std::vector<std::string> keys;
  for (const auto& [key, cursor] : workspace.cursors) keys.push_back(key);
  for (const auto& key : keys) {
    const PhotoSelectionCursor* cursor = workspace.cursor(key);
    if (cursor == nullptr) continue;  // removed while repairing an earlier key
    PhotoIDList ordered;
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
  if (auto* photo = session.photo(photoID)) photo->contentModifiedAt = at;
}

}  // namespace kelmora
