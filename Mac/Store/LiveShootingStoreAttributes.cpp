#include "Mac/Store/LiveShootingStore.hpp"
#include "Shared/Attributes/LiveShootingAttributeEngine.hpp"

namespace kelmora {

namespace {

std::pair<std::vector<std::string>, std::vector<UUID>> identity(const LiveShootingSession& session) {
  std::pair<std::vector<std::string>, std::vector<UUID>> result;
  for (const auto& photo : session.photos) result.first.push_back(photo.photoID);
  for (const auto& group : session.groups) result.second.push_back(group.groupID);
  return result;
}

}  // namespace

std::optional<LiveShootingSession> LiveShootingStore::mutateAttributes(
    const UUID& sessionID, const std::function<bool(LiveShootingSession&)>& change) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return std::nullopt;
  if (removing_.contains(sessionID)) return it->second;
  LiveShootingSession copy = it->second;
  const auto noted = identity(copy);
  const auto activeGroupID = copy.activeGroupID;
  const auto selections = copy.selections;
  const auto cursors = copy.selectionCursors;
  const auto reviews = copy.reviews;
  if (!change(copy)) return it->second;
  copy.activeGroupID = activeGroupID;
  copy.selections = selections;
  copy.selectionCursors = cursors;
  copy.reviews = reviews;
  if (identity(copy) != noted) return it->second;
  copy.updatedAt = Date::now().wholeSeconds();
  sessions_[sessionID] = copy;
  (void)persistUnlocked(std::move(copy));
  return sessions_[sessionID];
}

std::optional<LiveShootingAttributeValue> LiveShootingStore::addAttributeValue(
    const UUID& sessionID, const UUID& attributeID, std::string_view displayName,
    const std::optional<UUID>& valueID) {
  std::optional<LiveShootingAttributeValue> result;
  (void)mutateAttributes(sessionID, [&](LiveShootingSession& session) {
    auto added =
        LiveShootingAttributeEngine::addValue(session, attributeID, displayName, std::nullopt, valueID);
    if (!added) return false;
    result = std::move(*added);
    return true;
  });
  return result;
}

std::expected<std::int64_t, LiveShootingAttributeError> LiveShootingStore::assignAttribute(
    const UUID& sessionID, const std::vector<std::string>& photoIDs, const UUID& attributeID,
    const std::optional<UUID>& valueID) {
  std::expected<std::int64_t, LiveShootingAttributeError> result = 0;
  (void)mutateAttributes(sessionID, [&](LiveShootingSession& session) {
    result = LiveShootingAttributeEngine::assignBatch(session, photoIDs, attributeID, valueID);
    return result.has_value();
  });
  return result;
}

std::expected<void, LiveShootingAttributeError> LiveShootingStore::replaceEditableAttributes(
    const UUID& sessionID, const std::vector<LiveShootingAttribute>& attributes) {
  std::expected<void, LiveShootingAttributeError> result;
  (void)mutateAttributes(sessionID, [&](LiveShootingSession& session) {
    result = LiveShootingAttributeEngine::replaceEditableCatalog(session, attributes);
    return result.has_value();
  });
  return result;
}

bool LiveShootingStore::setActiveCaptureAttribute(const UUID& sessionID, const UUID& attributeID,
                                                  const std::optional<UUID>& valueID) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end() || removing_.contains(sessionID)) return false;
  LiveShootingSession copy = it->second;
  const auto noted = copy.activeCaptureAttributes;
  const auto activeGroupID = copy.activeGroupID;
  if (!LiveShootingAttributeEngine::setActiveCaptureAttribute(copy, attributeID, valueID)) return false;
  if (copy.activeCaptureAttributes == noted && copy.activeGroupID == activeGroupID) return false;
  sessions_[sessionID] = copy;
  (void)persistUnlocked(std::move(copy));
  return true;
}

void LiveShootingStore::sanitizeActiveCaptureAttributes(const UUID& sessionID) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end() || removing_.contains(sessionID)) return;
  LiveShootingSession copy = it->second;
  LiveShootingAttributeEngine::seedActiveCaptureAttributesFromActiveGroupIfNeeded(copy);
  const auto current = copy.activeCaptureAttributes;
  auto sanitized = LiveShootingAttributeEngine::sanitizeCaptureAttributes(
      current.value_or(std::map<std::string, UUID>{}),
      copy.attributes.value_or(std::vector<LiveShootingAttribute>{}));
  if (!sanitized.empty() && current == sanitized) return;
  if (sanitized.empty() && !current) return;
  copy.activeCaptureAttributes =
      sanitized.empty() ? std::nullopt : std::optional<std::map<std::string, UUID>>(std::move(sanitized));
  copy.updatedAt = Date::now().wholeSeconds();
  sessions_[sessionID] = copy;
  (void)persistUnlocked(std::move(copy));
}

}  // namespace kelmora
