/*
 * Applies changes to a shooting's attribute catalog, to the values its photos carry and to the
 * values chosen for the next captures. Each change is made on a copy of the held record under the
 * store's lock, so a refused change is simply dropped with its copy. Catalog and assignment
 * changes also pass a guard that keeps the active group, selections and reviews as they were and
 * rejects a copy whose photos or groups differ. The callbacks run with the non-recursive lock held
 * and must not call the store, while the write that follows releases it for a time.
 */
#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeCatalogRebase.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"

namespace kelmora {

namespace {

const Logger& attributesLog() {
  // Never deleted, so the logger can still be used while other static objects are being destroyed.
  static const Logger* logger = new Logger("app.kelmora", "attributes");
  return *logger;
}

// The photo and group IDs in their stored order. The pairs are compared element by element, so a
// reordering counts as a difference too: photos a, b against b, a do not match, even though
// nothing was added or lost.
std::pair<std::vector<std::string>, std::vector<UUID>> identity(const LiveShootingSession& session) {
  std::pair<std::vector<std::string>, std::vector<UUID>> result;
  for (const auto& photo : session.photos) result.first.push_back(photo.photoID);
  for (const auto& group : session.groups) result.second.push_back(group.groupID);
  return result;
}

// `refused` means the change itself said no; `identityGuard` means it succeeded but altered the
// photo or group IDs. In both cases the copy must not be stored.
enum class AttributeChange { changed, refused, identityGuard };

// Runs an attribute change on `copy` with the active group, selections and reviews put back after it,
// and refuses a copy whose photos or groups changed.
AttributeChange changeAttributes(LiveShootingSession& copy,
                                 const std::function<bool(LiveShootingSession&)>& change) {
  // Noted before the change runs, since the change may write to any part of the copy.
  const auto noted = identity(copy);
  const auto activeGroupID = copy.activeGroupID;
  const auto selections = copy.selections;
  const auto cursors = copy.selectionCursors;
  const auto reviews = copy.reviews;
  // Returns before anything is put back, so a refused copy may be half changed and is only fit to
  // be discarded.
  if (!change(copy)) return AttributeChange::refused;
  copy.activeGroupID = activeGroupID;
  copy.selections = selections;
  copy.selectionCursors = cursors;
  copy.reviews = reviews;
  if (identity(copy) != noted) {
    attributesLog().notice("MAC LIVE ATTRIBUTES action=mutate sessionID=" + copy.sessionID.string() +
                           " result=identityGuard");
    return AttributeChange::identityGuard;
  }
  // Stamped only for a change that passed the guard. Fractions are dropped, so two changes within
  // the same second carry the same `updatedAt`.
  copy.updatedAt = Date::now().wholeSeconds();
  return AttributeChange::changed;
}

}  // namespace

// Gives none only for an unknown shooting. For one being removed, a refusal or a guard hit it
// returns the held record unchanged, so a returned record does not by itself tell that the change
// was made.
std::optional<LiveShootingSession> LiveShootingStore::mutateAttributes(
    const UUID& sessionID, const std::function<bool(LiveShootingSession&)>& change) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return std::nullopt;
  if (removing_.contains(sessionID)) return it->second;
  LiveShootingSession copy = it->second;
  if (changeAttributes(copy, change) != AttributeChange::changed) return it->second;
  (void)persistUnlocked(copy);
  // The write released the lock: the shooting may have gone meanwhile.
  auto stored = sessions_.find(sessionID);
  return stored == sessions_.end() ? copy : stored->second;
}

std::optional<LiveShootingAttributeValue> LiveShootingStore::addAttributeValue(
    const UUID& sessionID, const UUID& attributeID, std::string_view displayName,
    const std::optional<UUID>& valueID) {
  // Filled from inside the change, so it stays empty when the shooting is unknown or being
  // removed, or when the engine adds no value.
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
  // The change never runs for an unknown shooting or one being removed, and the answer is then
  // this initial 0 and not an error.
  std::expected<std::int64_t, LiveShootingAttributeError> result = 0;
  (void)mutateAttributes(sessionID, [&](LiveShootingSession& session) {
    result = LiveShootingAttributeEngine::assignBatch(session, photoIDs, attributeID, valueID);
    return result.has_value();
  });
  return result;
}

EditableAttributesSaveResult LiveShootingStore::replaceEditableAttributes(
    const UUID& sessionID, const std::vector<LiveShootingAttribute>& original,
    const std::vector<LiveShootingAttribute>& edited) {
  using Kind = EditableAttributesSaveFailure::Kind;
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  // Told apart from a refusal, because the catalog was never looked at here.
  if (it == sessions_.end() || removing_.contains(sessionID)) {
    return std::unexpected(EditableAttributesSaveFailure{Kind::notLoaded, std::nullopt});
  }
  std::optional<LiveShootingAttributeError> refusal;
  LiveShootingSession copy = it->second;
  const auto outcome = changeAttributes(copy, [&](LiveShootingSession& session) {
    // The editor worked from `original`, and the held catalog may have changed since, so all three
    // go into the rebase. A shooting without a catalog takes part as an empty one.
    const auto catalog = LiveShootingAttributeCatalogRebase::rebased(
        original, edited, session.attributes.value_or(std::vector<LiveShootingAttribute>{}));
    auto replaced = LiveShootingAttributeEngine::replaceEditableCatalog(session, catalog);
    if (!replaced) refusal = replaced.error();
    return replaced.has_value();
  });
  if (outcome == AttributeChange::refused) {
    return std::unexpected(EditableAttributesSaveFailure{Kind::refused, refusal});
  }
  if (outcome == AttributeChange::identityGuard) {
    return std::unexpected(EditableAttributesSaveFailure{Kind::dropped, std::nullopt});
  }
  // The editor keeps its edits after a failed write and may save again; a shooting that differed from
  // its file would instead carry the catalog to disk with some later, unrelated write.
  LiveShootingSession previous = it->second;
  // The failed write may leave its own entry in `unsaved_`, so the earlier state is kept to be put
  // back with the old record.
  std::optional<PersistFailure> previouslyUnsaved;
  if (auto found = unsaved_.find(sessionID); found != unsaved_.end()) previouslyUnsaved = found->second;
  sessions_[sessionID] = copy;
  if (persistUnlocked(std::move(copy))) return {};
  sessions_[sessionID] = std::move(previous);
  // The restored record gets a new number and not its old one, so a reader that took the unwritten
  // catalog under its revision sees that the record changed again.
  revisions_[sessionID] = ++lastTicket_;
  if (previouslyUnsaved) {
    unsaved_[sessionID] = *previouslyUnsaved;
  } else {
    // The record equals what it was before the call, so the failed write must not leave it listed
    // as unsaved.
    unsaved_.erase(sessionID);
  }
  noteUnsavedUnlocked();
  return std::unexpected(EditableAttributesSaveFailure{Kind::notWritten, std::nullopt});
}

// Does not go through changeAttributes, which would put the active group back: here the engine may
// move it along with the chosen value. True means that the choice or the active group changed, not
// that the write succeeded.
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
  // Nothing is stored when the cleaned choice equals the current one.
  if (!sanitized.empty() && current == sanitized) return;
  // An absent map and an empty one are different here: with no map and nothing left there is no
  // change, but a present empty map goes on and is stored as absent.
  if (sanitized.empty() && !current) return;
  copy.activeCaptureAttributes =
      sanitized.empty() ? std::nullopt : std::optional<std::map<std::string, UUID>>(std::move(sanitized));
  copy.updatedAt = Date::now().wholeSeconds();
  sessions_[sessionID] = copy;
  (void)persistUnlocked(std::move(copy));
}

}  // namespace kelmora
