/*
 * Edits a shooting's attributes on a copy of its session and passes the copy to the writer only
 * when the attribute engine accepted the edit. Every public call holds the records mutex, directly
 * or through mutateAttributes. Catalog and assignment edits run through changeAttributes, which
 * shields the rest of the session; the two capture-attribute calls work on the copy directly. A
 * failed write normally keeps the edit and marks the shooting unsaved, but
 * replaceEditableAttributes takes its edit back.
 */
#include "Mac/Store/ShootingAttributeChanges.hpp"

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/ShootingRevisions.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeCatalogRebase.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Foundation/MutexLock.hpp"

namespace kelmora {

namespace {

const Logger& attributesLog() {
  // Never deleted, so it can still be used while other statics are destroyed at exit.
  static const Logger* logger = new Logger("app.kelmora", "attributes");
  return *logger;
}

// Lists the IDs in their stored order, so a reordering counts as a change too: photos a, b turned
// into b, a compare unequal. Other fields of a photo or group may change freely.
std::pair<std::vector<std::string>, std::vector<UUID>> identity(const LiveShootingSession& session) {
  std::pair<std::vector<std::string>, std::vector<UUID>> result;
  for (const auto& photo : session.photos) result.first.push_back(photo.photoID);
  for (const auto& group : session.groups) result.second.push_back(group.groupID);
  return result;
}

// After `refused` or `identityGuard` the copy may be partly changed and must be dropped; only
// `changed` leaves one fit to store.
enum class AttributeChange { changed, refused, identityGuard };

// Runs an attribute change on `copy` with the active group, selections and reviews put back after it,
// and refuses a copy whose photos or groups changed.
AttributeChange changeAttributes(LiveShootingSession& copy,
                                 const std::function<bool(LiveShootingSession&)>& change) {
  const auto noted = identity(copy);
  const auto activeGroupID = copy.activeGroupID;
  const auto selections = copy.selections;
  const auto cursors = copy.selectionCursors;
  const auto reviews = copy.reviews;
  // Returns before anything is put back, as the caller throws a refused copy away.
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
  // Set only once the change has passed the guard, so a refused edit does not make the shooting
  // look newer.
  copy.updatedAt = Date::now().wholeSeconds();
  return AttributeChange::changed;
}

}  // namespace

std::optional<LiveShootingSession> ShootingAttributeChanges::mutateAttributes(
    const UUID& sessionID, const std::function<bool(LiveShootingSession&)>& change) {
  MutexLock lock(records_.mutex());
  const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  // None means only that the shooting is not loaded. A refused or guarded change returns the
  // session as held, so callers that must tell the difference carry their own result out of
  // `change`.
  if (held == nullptr) return std::nullopt;
  // For a shooting being removed, `change` is not even run and nothing is written.
  if (records_.removingUnlocked(sessionID)) return *held;
  LiveShootingSession copy = *held;
  if (changeAttributes(copy, change) != AttributeChange::changed) return *held;
  writer_.persistOrKeepUnsavedUnlocked(copy);
  // The write released the lock: the shooting may have gone meanwhile.
  const LiveShootingSession* stored = records_.sessionUnlocked(sessionID);
  // Prefers the session as it stands now, which may include another thread's edit made during the
  // write. If the shooting is gone, the caller still gets the copy that went to the writer.
  return stored == nullptr ? copy : *stored;
}

std::optional<LiveShootingAttributeValue> ShootingAttributeChanges::addAttributeValue(
    const UUID& sessionID, const UUID& attributeID, std::string_view displayName,
    const std::optional<UUID>& valueID) {
  std::optional<LiveShootingAttributeValue> result;
  // The shooting it returns is not needed: a write that fails marks the shooting unsaved.
  (void)mutateAttributes(sessionID, [&](LiveShootingSession& session) {
    auto added =
        LiveShootingAttributeEngine::addValue(session, attributeID, displayName, std::nullopt, valueID);
    // False makes changeAttributes refuse the copy, so nothing is written and `result` stays
    // empty.
    if (!added) return false;
    result = std::move(*added);
    return true;
  });
  return result;
}

std::expected<std::int64_t, LiveShootingAttributeError> ShootingAttributeChanges::assignAttribute(
    const UUID& sessionID, const std::vector<std::string>& photoIDs, const UUID& attributeID,
    const std::optional<UUID>& valueID) {
  // Stays 0 if the change never runs, that is when the shooting is not loaded or is being removed.
  std::expected<std::int64_t, LiveShootingAttributeError> result = 0;
  // The shooting it returns is not needed: a write that fails marks the shooting unsaved.
  (void)mutateAttributes(sessionID, [&](LiveShootingSession& session) {
    result = LiveShootingAttributeEngine::assignBatch(session, photoIDs, attributeID, valueID);
    // An error stops the write but stays in `result`, which is how the caller learns the reason.
    return result.has_value();
  });
  return result;
}

EditableAttributesSaveResult ShootingAttributeChanges::replaceEditableAttributes(
    const UUID& sessionID, const std::vector<LiveShootingAttribute>& original,
    const std::vector<LiveShootingAttribute>& edited) {
  using Kind = EditableAttributesSaveFailure::Kind;
  MutexLock lock(records_.mutex());
  LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr || records_.removingUnlocked(sessionID)) {
    return std::unexpected(EditableAttributesSaveFailure{Kind::notLoaded, std::nullopt});
  }
  std::optional<LiveShootingAttributeError> refusal;
  LiveShootingSession copy = *held;
  const auto outcome = changeAttributes(copy, [&](LiveShootingSession& session) {
    // Takes three catalogs: the one the editor started from, the one it ended with, and the
    // session's current one, read under the lock. An edit can thus be applied to a catalog that
    // has changed since the editor opened. A session without attributes counts as an empty
    // catalog.
    const auto catalog = LiveShootingAttributeCatalogRebase::rebased(
        original, edited, session.attributes.value_or(std::vector<LiveShootingAttribute>{}));
    auto replaced = LiveShootingAttributeEngine::replaceEditableCatalog(session, catalog);
    // `change` can only return a bool, so the engine's reason leaves through this captured
    // variable. It is set whenever the outcome below is `refused`.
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
  LiveShootingSession previous = *held;
  // Noted before the write, because a failure can alter this entry. A mark left by an earlier
  // failed write must outlive the roll-back, since that older change is still not on disk.
  const auto& unsaved = unsaved_;
  const auto unsavedEntry = unsaved.find(sessionID);
  const std::optional<PersistFailure> previouslyUnsaved =
      unsavedEntry == unsaved.end() ? std::nullopt : std::optional(unsavedEntry->second);
  *held = copy;
  if (writer_.persistUnlocked(std::move(copy))) return {};
  takeBackUnlocked(sessionID, std::move(previous), previouslyUnsaved);
  return std::unexpected(EditableAttributesSaveFailure{Kind::notWritten, std::nullopt});
}

bool ShootingAttributeChanges::setActiveCaptureAttribute(const UUID& sessionID, const UUID& attributeID,
                                                         const std::optional<UUID>& valueID) {
  MutexLock lock(records_.mutex());
  LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr || records_.removingUnlocked(sessionID)) return false;
  LiveShootingSession copy = *held;
  const auto noted = copy.activeCaptureAttributes;
  const auto activeGroupID = copy.activeGroupID;
  if (!LiveShootingAttributeEngine::setActiveCaptureAttribute(copy, attributeID, valueID)) return false;
  // The engine may accept a call that changes nothing, such as choosing the value already active.
  // That returns false and costs no write. The active group is compared as well, so a change to it
  // alone still gets stored.
  if (copy.activeCaptureAttributes == noted && copy.activeGroupID == activeGroupID) return false;
  *held = copy;
  writer_.persistOrKeepUnsavedUnlocked(std::move(copy));
  // True says that the session in memory changed, not that the write succeeded.
  return true;
}

void ShootingAttributeChanges::sanitizeActiveCaptureAttributes(const UUID& sessionID) {
  MutexLock lock(records_.mutex());
  LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr || records_.removingUnlocked(sessionID)) return;
  LiveShootingSession copy = *held;
  LiveShootingAttributeEngine::seedActiveCaptureAttributesFromActiveGroupIfNeeded(copy);
  const auto current = copy.activeCaptureAttributes;
  auto sanitized = LiveShootingAttributeEngine::sanitizeCaptureAttributes(
      current.value_or(std::map<std::string, UUID>{}),
      copy.attributes.value_or(std::vector<LiveShootingAttribute>{}));
  if (!sanitized.empty() && current == sanitized) return;
  // Nothing was set and nothing is left to set. A map that is present but empty passes both tests
  // and is stored as none, so "no capture attributes" ends up in one form.
  if (sanitized.empty() && !current) return;
  copy.activeCaptureAttributes =
      sanitized.empty() ? std::nullopt : std::optional<std::map<std::string, UUID>>(std::move(sanitized));
  copy.updatedAt = Date::now().wholeSeconds();
  *held = copy;
  writer_.persistOrKeepUnsavedUnlocked(std::move(copy));
}

// Undoes the store made by replaceEditableAttributes after its write failed; the caller holds the
// records mutex. The session gets a new revision, not its old one back, because its content has
// changed once more.
void ShootingAttributeChanges::takeBackUnlocked(const UUID& sessionID, LiveShootingSession previous,
                                                const std::optional<PersistFailure>& previouslyUnsaved) {
  records_.sessionsUnlocked()[sessionID] = std::move(previous);
  (void)records_.revisionsUnlocked().renewUnlocked(sessionID);
  // Restores the earlier failure if there was one; otherwise it drops the mark, as the session is
  // back to what it was before the edit.
  if (previouslyUnsaved) {
    unsaved_[sessionID] = *previouslyUnsaved;
  } else {
    unsaved_.erase(sessionID);
  }
  // Called last, when `unsaved_` has its final content again.
  unsavedRetry_.noteUnlocked();
}

}  // namespace kelmora
