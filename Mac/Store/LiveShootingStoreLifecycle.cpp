/*
 * Changes the life of a shooting: its state, participants, groups and the group of each photo. A
 * change to a stored shooting copies it out of sessions_ under mutex_, edits the copy and passes
 * it to persistUnlocked. That call can release the lock while it writes, so code that needs the
 * stored form afterwards looks the ID up again instead of reusing an iterator. Reactivating a
 * shooting or setting its active group raises activeGroupGeneration, which rises by one per change
 * and is guarded against overflow. Log lines are written after the lock is released.
 */
#include <algorithm>
#include <set>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

const Logger& transferLog() {
  // Allocated once and deliberately not deleted, so the logger stays usable by code that runs
  // during static destruction at exit.
  static const Logger* logger = new Logger("app.kelmora", "transfer");
  return *logger;
}

void trace(const std::string& line) {
  transferLog().debug(line);
}

std::string idText(const std::optional<UUID>& id) {
  return id ? id->string() : std::string("none");
}

}  // namespace

// Needs mutex_ held by the caller. A shooting whose container cannot be determined counts as not
// writable.
bool LiveShootingStore::isWritableUnlocked(const LiveShootingSession& session) const {
  auto container = containerUnlocked(session);
  if (!container) return false;
  // A library container that does not exist yet is writable when its Shootings folder is.
  std::error_code ec;
  auto probe = std::filesystem::exists(*container, ec) ? *container : container->parent_path();
  return FileSystem::canCreateFilesIn(probe);
}

// Adds a shooting that starts out ended, so it can be created while another one is active;
// reactivate is the step that makes it active. The returned session is the stored form when there
// is one, otherwise the form built here.
LiveShootingSession LiveShootingStore::createDormant(std::string_view name, Date date) {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  session.name = trimmingWhitespaceAndNewlines(name);
  // A name made of whitespace alone is empty after trimming and gets this default too.
  if (session.name.empty()) session.name = "Live Shooting";
  session.createdAt = date.wholeSeconds();  // the file keeps whole seconds; memory must match it
  session.updatedAt = Date::now().wholeSeconds();
  session.state = LiveShootingLifecycle::ended;
  session.storage = ShootingStorageRecord::library();
  (void)LiveShootingAttributeEngine::migrateGroupsIfNeeded(session);
  session.favoritesMigrationVersion = 1;
  {
    std::lock_guard lock(mutex_);
    (void)persistUnlocked(session);
    // The written form, unless the shooting went while the lock was released for the write.
    if (auto stored = sessions_.find(session.sessionID); stored != sessions_.end()) session = stored->second;
  }
  trace("MAC LIVE SESSION action=createDormant sessionID=" + session.sessionID.string());
  return session;
}

// Makes an ended shooting active again. Returns nullopt, with nothing changed, when it is unknown,
// not ended, being removed or not writable, when another shooting is active, or when the
// generation cannot rise further.
std::optional<LiveShootingSession> LiveShootingStore::reactivate(const UUID& sessionID) {
  std::unique_lock lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end() || it->second.state != LiveShootingLifecycle::ended) return std::nullopt;
  if (removing_.contains(sessionID)) return std::nullopt;
  // Keeps at most one shooting active. The check and the change share one hold of the lock up to
  // the save, so two calls cannot both pass it before either has begun to save.
  for (const auto& [id, other] : sessions_) {
    if (other.state == LiveShootingLifecycle::active) return std::nullopt;
  }
  if (!isWritableUnlocked(it->second)) return std::nullopt;
  // Adding one to INT64_MAX would be signed overflow, which is undefined behaviour, so the call is
  // refused before anything changes.
  if (it->second.activeGroupGeneration == INT64_MAX) return std::nullopt;
  LiveShootingSession session = it->second;
  session.state = LiveShootingLifecycle::active;
  // The shooting resumes with no active group, and the generation still moves: a session that
  // ended at generation 4 with a group active comes back at 5 with none.
  session.activeGroupID.reset();
  session.activeGroupGeneration += 1;
  session.updatedAt = Date::now().wholeSeconds();
  (void)persistUnlocked(session);
  LiveShootingSession result = session;
  // The lookup is repeated because the iterator from before the save may no longer be valid; if
  // the shooting has gone, the caller gets the copy made here.
  if (auto stored = sessions_.find(sessionID); stored != sessions_.end()) result = stored->second;
  lock.unlock();
  trace("MAC LIVE SESSION action=reactivate sessionID=" + sessionID.string() +
        " activeGroupID=none generation=" + std::to_string(result.activeGroupGeneration));
  return result;
}

// Does nothing unless the shooting is active, so a second call neither moves updatedAt nor writes
// again.
void LiveShootingStore::end(const UUID& sessionID) {
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionID);
    if (it == sessions_.end() || it->second.state != LiveShootingLifecycle::active) return;
    LiveShootingSession session = it->second;
    session.state = LiveShootingLifecycle::ended;
    session.updatedAt = Date::now().wholeSeconds();
    // Memory shows the ended state before the save begins, so an operation that gets the lock
    // during the write already sees it.
    sessions_[sessionID] = session;
    (void)persistUnlocked(std::move(session));
  }
  trace("MAC LIVE SESSION action=end sessionID=" + sessionID.string());
}

// Leaves the decision to decideJoin, which receives both the authenticated and the claimed device
// ID, and saves the session that comes back. The lock is held from reading the stored session
// until the save, so the decision rests on current data.
StoreJoinOutcome LiveShootingStore::joinAuthenticated(const UUID& sessionID,
                                                      std::string_view authenticatedDeviceID,
                                                      std::string_view claimedDeviceID,
                                                      const std::optional<std::string>& personID,
                                                      std::string_view displayName) {
  std::unique_lock lock(mutex_);
  std::optional<LiveShootingSession> stored;
  // A shooting that is being removed is presented as absent, the same as an unknown one.
  if (auto it = sessions_.find(sessionID); it != sessions_.end() && !removing_.contains(sessionID)) {
    stored = it->second;
  }
  StoreJoinOutcome outcome{
      LiveShootingProtocol::decideJoin(stored, sessionID, authenticatedDeviceID, claimedDeviceID, personID,
                                       displayName, Date::now().wholeSeconds()),
      std::nullopt};
  // A rejected join changes nothing: saved stays empty, which tells the caller that no save was
  // attempted.
  if (outcome.decision.result == LiveShootingJoinResult::rejected || !outcome.decision.session)
    return outcome;
  outcome.saved = persistUnlocked(*outcome.decision.session);
  auto written = sessions_.find(sessionID);
  // Counts participants in the stored form, falling back to the decided session if the shooting
  // disappeared during the save. It is read before the unlock because written points into
  // sessions_.
  const auto count =
      (written == sessions_.end() ? *outcome.decision.session : written->second).participants.size();
  lock.unlock();
  // Peer text goes in as arguments, which the logger quotes, so a device ID cannot forge a line.
  transferLog().debug(outcome.decision.result == LiveShootingJoinResult::joined
                          ? "MAC LIVE PARTICIPANT action=join"
                          : "MAC LIVE PARTICIPANT action=rejoin",
                      {logPublic("sessionID", sessionID.string()),
                       logPublic("deviceID", authenticatedDeviceID), logPublic("participantCount", count)});
  return outcome;
}

void LiveShootingStore::markDisconnected(const UUID& sessionID, std::string_view deviceID) {
  // The join stores the trimmed ID, so the same trim is needed here to find that entry again.
  const std::string trimmed = trimmingWhitespaceAndNewlines(deviceID);
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionID);
    // An ID that is empty after trimming is ignored rather than matched against a participant.
    if (it == sessions_.end() || trimmed.empty()) return;
    LiveShootingSession session = it->second;
    auto participant = std::find_if(session.participants.begin(), session.participants.end(),
                                    [&](const auto& p) { return p.deviceID == trimmed; });
    if (participant == session.participants.end()) return;
    const Date now = Date::now().wholeSeconds();
    // The participant stays in the list and is only marked, so participantCount in the log
    // includes disconnected devices.
    participant->connectionState = LiveShootingConnectionState::disconnected;
    participant->lastSeenAt = now;
    session.updatedAt = now;
    count = session.participants.size();
    sessions_[sessionID] = session;
    (void)persistUnlocked(std::move(session));
  }
  transferLog().debug("MAC LIVE PARTICIPANT action=disconnect",
                      {logPublic("sessionID", sessionID.string()), logPublic("deviceID", trimmed),
                       logPublic("participantCount", count)});
}

// Appends a group after the existing ones and can make it active in the same save. An ended
// shooting accepts a new group as long as makeActive is false.
std::optional<LiveShootingGroup> LiveShootingStore::createGroup(const UUID& sessionID, std::string_view name,
                                                                bool makeActive) {
  LiveShootingGroup group;
  std::int64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionID);
    if (it == sessions_.end()) return std::nullopt;
    LiveShootingSession session = it->second;
    if (makeActive && session.state != LiveShootingLifecycle::active) return std::nullopt;
    if (makeActive && session.activeGroupGeneration == INT64_MAX) return std::nullopt;
    // The new group sorts after the largest existing order, not by the number of groups: orders 0
    // and 4 give 5, and a shooting without groups gives 0. An existing order of INT64_MAX leaves
    // no room, so the call returns nullopt.
    std::optional<std::int64_t> largest;
    for (const auto& existing : session.groups)
      largest = std::max(largest.value_or(INT64_MIN), existing.sortOrder);
    if (largest == INT64_MAX) return std::nullopt;
    const Date now = Date::now().wholeSeconds();
    group.groupID = UUID::random();
    group.displayName = trimmingWhitespaceAndNewlines(name);
    group.createdAt = now;
    group.sortOrder = largest ? *largest + 1 : 0;
    session.groups.push_back(group);
    session.updatedAt = now;
    if (makeActive) {
      session.activeGroupID = group.groupID;
      session.activeGroupGeneration += 1;
    }
    (void)LiveShootingAttributeEngine::migrateGroupsIfNeeded(session);
    // Taken before the session is moved into the save, because the log line below needs it.
    generation = session.activeGroupGeneration;
    sessions_[sessionID] = session;
    (void)persistUnlocked(std::move(session));
  }
  trace("MAC LIVE GROUP action=create sessionID=" + sessionID.string() +
        " groupID=" + group.groupID.string());
  if (makeActive) {
    trace("MAC LIVE GROUP action=activate sessionID=" + sessionID.string() +
          " groupID=" + group.groupID.string() + " generation=" + std::to_string(generation));
  }
  return group;
}

// Sets the active group of an active shooting; an empty groupID clears it. A group ID the shooting
// does not contain is ignored.
void LiveShootingStore::activateGroup(const UUID& sessionID, const std::optional<UUID>& groupID) {
  std::int64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionID);
    if (it == sessions_.end() || it->second.state != LiveShootingLifecycle::active) return;
    LiveShootingSession session = it->second;
    if (groupID && session.group(*groupID) == nullptr) return;
    if (session.activeGroupGeneration == INT64_MAX) return;
    session.activeGroupID = groupID;
    // Rises even when the same group is activated again, so the number counts activations rather
    // than differences.
    session.activeGroupGeneration += 1;
    session.updatedAt = Date::now().wholeSeconds();
    generation = session.activeGroupGeneration;
    sessions_[sessionID] = session;
    (void)persistUnlocked(std::move(session));
  }
  trace("MAC LIVE GROUP action=activate sessionID=" + sessionID.string() + " groupID=" + idText(groupID) +
        " generation=" + std::to_string(generation));
}

// Moves the named photos to a group, or out of any group when groupID is empty, and returns how
// many really changed. Unknown photo IDs are ignored.
std::int64_t LiveShootingStore::reassignPhotos(const UUID& sessionID,
                                               const std::vector<std::string>& photoIDs,
                                               const std::optional<UUID>& groupID) {
  std::int64_t changed = 0;
  std::optional<UUID> activeGroup;
  std::int64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionID);
    if (it == sessions_.end()) return 0;
    LiveShootingSession session = it->second;
    if (groupID && session.group(*groupID) == nullptr) return 0;
    // The set removes repeated IDs and makes the lookup for each photo cheap.
    const std::set<std::string> wanted(photoIDs.begin(), photoIDs.end());
    const Date now = Date::now().wholeSeconds();
    for (auto& photo : session.photos) {
      // Photos already in the target group keep their modification time: of three wanted photos
      // with one already there, two change and 2 is returned.
      if (!wanted.contains(photo.photoID) || photo.groupID == groupID) continue;
      photo.groupID = groupID;
      photo.contentModifiedAt = now;
      // Received and assigned follow the group: with a group the photo is assigned, without one
      // received. Photos in other storage states keep theirs.
      if (photo.storageState == LiveShootingStorageState::received ||
          photo.storageState == LiveShootingStorageState::assigned) {
        photo.storageState =
            groupID ? LiveShootingStorageState::assigned : LiveShootingStorageState::received;
      }
      ++changed;
    }
    // Without a change there is no save and updatedAt stays as it was.
    if (changed == 0) return 0;
    session.updatedAt = Date::now().wholeSeconds();
    (void)LiveShootingAttributeEngine::migrateGroupsIfNeeded(session);
    activeGroup = session.activeGroupID;
    generation = session.activeGroupGeneration;
    sessions_[sessionID] = session;
    (void)persistUnlocked(std::move(session));
  }
  trace("MAC LIVE GROUP action=reassign sessionID=" + sessionID.string() + " groupID=" + idText(groupID) +
        " photos=" + std::to_string(changed) + " activeGroupID=" + idText(activeGroup) +
        " generation=" + std::to_string(generation));
  return changed;
}

// Logs the group held by the model beside the one shown in the picker. The display name is logged
// as private, the IDs as public.
void LiveShootingStore::logGroupPicker(std::string_view photoID, const std::optional<UUID>& modelGroupID,
                                       const std::optional<UUID>& pickerGroupID,
                                       std::string_view displayName) {
  transferLog().debug(
      "GROUP PICKER STATE",
      {logPublic("photoID", photoID), logPublic("modelGroupID", idText(modelGroupID)),
       logPublic("pickerGroupID", idText(pickerGroupID)), logPrivate("displayName", displayName)});
  // Two empty IDs count as equal, while an empty one against a set one is a mismatch.
  if (modelGroupID != pickerGroupID) {
    transferLog().debug("GROUP PICKER STATE MISMATCH",
                        {logPublic("photoID", photoID), logPublic("modelGroupID", idText(modelGroupID)),
                         logPublic("pickerGroupID", idText(pickerGroupID))});
  }
}

}  // namespace kelmora
