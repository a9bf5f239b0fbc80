/*
 * Makes the changes to held shooting records: a shooting's start and end, phones joining and
 * dropping out, groups and the photos in them. A change to an existing record follows one path:
 * take the records' lock, look the record up, test it, edit a copy, pass the copy to the writer,
 * and log once the lock is released. A refused request returns before the writer is called, so the
 * held record stays as it was. The writer lets go of the lock during its write, so a pointer got
 * before that call must not be used after it; code that needs the record again looks it up by ID.
 */
#include "Mac/Store/ShootingLifecycle.hpp"

#include <algorithm>
#include <set>

#include "Mac/Foundation/KelmoraLog.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// Takes a finished line with no quoting, so callers build it only from fixed text, UUIDs and
// numbers. Text from a phone or a user goes through the logger's arguments instead.
void trace(const std::string& line) {
  KelmoraLog::transfer().debug(line);
}

std::string idText(const std::optional<UUID>& id) {
  return id ? id->string() : std::string("none");
}

}  // namespace

// The new shooting starts as ended, so it can be created while another one is active; reactivate()
// is what makes it active.
LiveShootingSession ShootingLifecycle::createDormant(std::string_view name, Date date) {
  LiveShootingSession session;
  session.sessionID = UUID::random();
  session.name = trimmingWhitespaceAndNewlines(name);
  // The test comes after trimming, so a name of blanks such as "  " also gets the default.
  if (session.name.empty()) session.name = "Live Shooting";
  session.createdAt = date.wholeSeconds();  // the file keeps whole seconds; memory must match it
  session.updatedAt = Date::now().wholeSeconds();
  session.state = LiveShootingLifecycle::ended;
  session.storage = ShootingStorageRecord::library();
  (void)LiveShootingAttributeEngine::migrateGroupsIfNeeded(session);
  session.favoritesMigrationVersion = 1;
  {
    MutexLock lock(records_.mutex());
    writer_.persistOrKeepUnsavedUnlocked(session);
    // The written form, unless the shooting went while the lock was released for the write.
    if (const LiveShootingSession* stored = records_.sessionUnlocked(session.sessionID)) session = *stored;
  }
  trace("MAC LIVE SESSION action=createDormant sessionID=" + session.sessionID.string());
  return session;
}

// Gives back the shooting as active, or none when it is not held, not ended, being removed or not
// writable, when any shooting is already active, or when its generation can't rise further. All
// tests and the edit run under one lock, so two calls can't both pass the anyActive test before
// either has changed a record.
std::optional<LiveShootingSession> ShootingLifecycle::reactivate(const UUID& sessionID) {
  MutexLock lock(records_.mutex());
  const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr || held->state != LiveShootingLifecycle::ended) return std::nullopt;
  if (records_.removingUnlocked(sessionID)) return std::nullopt;
  if (records_.anyActiveUnlocked()) return std::nullopt;
  if (!records_.isWritableUnlocked(*held)) return std::nullopt;
  // Adding one to INT64_MAX would be signed overflow, which is undefined, so the request is
  // refused first. createGroup() and activateGroup() guard the same counter.
  if (held->activeGroupGeneration == INT64_MAX) return std::nullopt;
  LiveShootingSession session = *held;
  session.state = LiveShootingLifecycle::active;
  // The group that was active before the end is not resumed. The choice of active group changes
  // here, so the generation rises with it: a shooting ended at generation 4 comes back with no
  // active group at 5.
  session.activeGroupID.reset();
  session.activeGroupGeneration += 1;
  session.updatedAt = Date::now().wholeSeconds();
  writer_.persistOrKeepUnsavedUnlocked(session);
  // The edited copy is the fallback if the record is gone after the write; otherwise the stored
  // form is returned. It is copied out before the unlock because the pointer is only good under
  // the lock.
  LiveShootingSession result = session;
  if (const LiveShootingSession* stored = records_.sessionUnlocked(sessionID)) result = *stored;
  lock.unlock();
  trace("MAC LIVE SESSION action=reactivate sessionID=" + sessionID.string() +
        " activeGroupID=none generation=" + std::to_string(result.activeGroupGeneration));
  return result;
}

// Does nothing unless the shooting is active, so a second call neither moves updatedAt nor writes
// again. The active group and its generation are left in the record; reactivate() clears the one
// and raises the other.
void ShootingLifecycle::end(const UUID& sessionID) {
  {
    MutexLock lock(records_.mutex());
    LiveShootingSession* held = records_.sessionUnlocked(sessionID);
    if (held == nullptr || held->state != LiveShootingLifecycle::active) return;
    LiveShootingSession session = *held;
    session.state = LiveShootingLifecycle::ended;
    session.updatedAt = Date::now().wholeSeconds();
    *held = session;
    writer_.persistOrKeepUnsavedUnlocked(std::move(session));
  }
  trace("MAC LIVE SESSION action=end sessionID=" + sessionID.string());
}

StoreJoinOutcome ShootingLifecycle::joinAuthenticated(const UUID& sessionID,
                                                      std::string_view authenticatedDeviceID,
                                                      std::string_view claimedDeviceID,
                                                      const std::optional<std::string>& personID,
                                                      std::string_view displayName) {
  MutexLock lock(records_.mutex());
  // Stays empty for a shooting that is not held or is being removed, so decideJoin sees both cases
  // alike. It is a copy, so the decision works on a value and not on the held record.
  std::optional<LiveShootingSession> stored;
  if (const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
      held != nullptr && !records_.removingUnlocked(sessionID)) {
    stored = *held;
  }
  StoreJoinOutcome outcome{
      LiveShootingProtocol::decideJoin(stored, sessionID, authenticatedDeviceID, claimedDeviceID, personID,
                                       displayName, Date::now().wholeSeconds()),
      std::nullopt};
  // Nothing is written or logged on this path, and saved stays empty, which tells the caller that
  // no write was tried.
  if (outcome.decision.result == LiveShootingJoinResult::rejected || !outcome.decision.session)
    return outcome;
  // The result of the write goes back to the caller beside the decision, so an accepted join and a
  // stored join can be told apart.
  outcome.saved = writer_.persistUnlocked(*outcome.decision.session);
  const LiveShootingSession* written = records_.sessionUnlocked(sessionID);
  // Counted before the unlock, since written points into the records. If the shooting went during
  // the write, the count comes from the decided session.
  const auto count = (written == nullptr ? *outcome.decision.session : *written).participants.size();
  lock.unlock();
  // Peer text goes in as arguments, which the logger quotes, so a device ID cannot forge a line.
  KelmoraLog::transfer().debug(
      outcome.decision.result == LiveShootingJoinResult::joined ? "MAC LIVE PARTICIPANT action=join"
                                                                : "MAC LIVE PARTICIPANT action=rejoin",
      {logPublic("sessionID", sessionID.string()), logPublic("deviceID", authenticatedDeviceID),
       logPublic("participantCount", count)});
  return outcome;
}

void ShootingLifecycle::markDisconnected(const UUID& sessionID, std::string_view deviceID) {
  // An exact match only: the join stored the trimmed ID, and a caller that means that phone passes it
  // as stored; a padded ID names no phone.
  std::size_t count = 0;
  {
    MutexLock lock(records_.mutex());
    LiveShootingSession* held = records_.sessionUnlocked(sessionID);
    if (held == nullptr) return;
    LiveShootingSession session = *held;
    auto participant = std::find_if(session.participants.begin(), session.participants.end(),
                                    [&](const auto& p) { return p.deviceID == deviceID; });
    if (participant == session.participants.end()) return;
    const Date now = Date::now().wholeSeconds();
    participant->connectionState = LiveShootingConnectionState::disconnected;
    participant->lastSeenAt = now;
    session.updatedAt = now;
    // Read before the session is moved into the writer, after which its participants can't be
    // relied on.
    count = session.participants.size();
    *held = session;
    writer_.persistOrKeepUnsavedUnlocked(std::move(session));
  }
  KelmoraLog::transfer().debug("MAC LIVE PARTICIPANT action=disconnect",
                               {logPublic("sessionID", sessionID.string()), logPublic("deviceID", deviceID),
                                logPublic("participantCount", count)});
}

// Returns the new group, or none when the shooting is not held, the order or generation is used
// up, or makeActive is asked of a shooting that is not active. Without makeActive a group can be
// added to an ended shooting too. The name is trimmed but may end up empty.
std::optional<LiveShootingGroup> ShootingLifecycle::createGroup(
    const UUID& sessionID, std::string_view name, bool makeActive,
    const std::optional<std::string>& destinationID) {
  LiveShootingGroup group;
  std::int64_t generation = 0;
  {
    MutexLock lock(records_.mutex());
    LiveShootingSession* held = records_.sessionUnlocked(sessionID);
    if (held == nullptr) return std::nullopt;
    LiveShootingSession session = *held;
    if (makeActive && session.state != LiveShootingLifecycle::active) return std::nullopt;
    if (makeActive && session.activeGroupGeneration == INT64_MAX) return std::nullopt;
    // Empty means there are no groups yet, which differs from a largest order of 0. Orders 0, 1
    // and 5 give the new group 6, so gaps are not refilled; with no groups it gets 0.
    std::optional<std::int64_t> largest;
    for (const auto& existing : session.groups)
      largest = std::max(largest.value_or(INT64_MIN), existing.sortOrder);
    if (largest == INT64_MAX) return std::nullopt;
    const Date now = Date::now().wholeSeconds();
    group.groupID = UUID::random();
    group.displayName = trimmingWhitespaceAndNewlines(name);
    group.createdAt = now;
    group.sortOrder = largest ? *largest + 1 : 0;
    group.destinationID = destinationID;
    session.groups.push_back(group);
    session.updatedAt = now;
    if (makeActive) {
      session.activeGroupID = group.groupID;
      session.activeGroupGeneration += 1;
    }
    (void)LiveShootingAttributeEngine::migrateGroupsIfNeeded(session);
    generation = session.activeGroupGeneration;
    *held = session;
    writer_.persistOrKeepUnsavedUnlocked(std::move(session));
  }
  trace("MAC LIVE GROUP action=create sessionID=" + sessionID.string() +
        " groupID=" + group.groupID.string());
  if (makeActive) {
    trace("MAC LIVE GROUP action=activate sessionID=" + sessionID.string() +
          " groupID=" + group.groupID.string() + " generation=" + std::to_string(generation));
  }
  return group;
}

// No groupID means that no group is active. The generation rises on each accepted call, even when
// the same group is chosen again, so it counts activations rather than distinct groups.
void ShootingLifecycle::activateGroup(const UUID& sessionID, const std::optional<UUID>& groupID) {
  std::int64_t generation = 0;
  {
    MutexLock lock(records_.mutex());
    LiveShootingSession* held = records_.sessionUnlocked(sessionID);
    if (held == nullptr || held->state != LiveShootingLifecycle::active) return;
    LiveShootingSession session = *held;
    // Keeps activeGroupID pointing at a group of this shooting.
    if (groupID && session.group(*groupID) == nullptr) return;
    if (session.activeGroupGeneration == INT64_MAX) return;
    session.activeGroupID = groupID;
    session.activeGroupGeneration += 1;
    session.updatedAt = Date::now().wholeSeconds();
    generation = session.activeGroupGeneration;
    *held = session;
    writer_.persistOrKeepUnsavedUnlocked(std::move(session));
  }
  trace("MAC LIVE GROUP action=activate sessionID=" + sessionID.string() + " groupID=" + idText(groupID) +
        " generation=" + std::to_string(generation));
}

// Moves the photos to the group, or out of any group when groupID is none, and returns how many
// changed. The shooting need not be active.
std::int64_t ShootingLifecycle::reassignPhotos(const UUID& sessionID,
                                               const std::vector<std::string>& photoIDs,
                                               const std::optional<UUID>& groupID) {
  std::int64_t changed = 0;
  std::optional<UUID> activeGroup;
  std::int64_t generation = 0;
  {
    MutexLock lock(records_.mutex());
    LiveShootingSession* held = records_.sessionUnlocked(sessionID);
    if (held == nullptr) return 0;
    LiveShootingSession session = *held;
    if (groupID && session.group(*groupID) == nullptr) return 0;
    // As a set, a repeated ID counts once and an unknown ID matches nothing. With photoIDs a, a,
    // b, where a has no group and b is already in the target, only a changes and the result is 1.
    const std::set<std::string> wanted(photoIDs.begin(), photoIDs.end());
    const Date now = Date::now().wholeSeconds();
    for (auto& photo : session.photos) {
      if (!wanted.contains(photo.photoID) || photo.groupID == groupID) continue;
      photo.groupID = groupID;
      photo.contentModifiedAt = now;
      // Only these two states follow the group: assigned with one, received without. A photo in
      // another storage state gets the new group but keeps its state.
      if (photo.storageState == LiveShootingStorageState::received ||
          photo.storageState == LiveShootingStorageState::assigned) {
        photo.storageState =
            groupID ? LiveShootingStorageState::assigned : LiveShootingStorageState::received;
      }
      ++changed;
    }
    // Without a change there is no write and updatedAt stays put.
    if (changed == 0) return 0;
    session.updatedAt = Date::now().wholeSeconds();
    (void)LiveShootingAttributeEngine::migrateGroupsIfNeeded(session);
    // Taken for the log line before the session is moved away; moving photos changes neither the
    // active group nor its generation.
    activeGroup = session.activeGroupID;
    generation = session.activeGroupGeneration;
    *held = session;
    writer_.persistOrKeepUnsavedUnlocked(std::move(session));
  }
  trace("MAC LIVE GROUP action=reassign sessionID=" + sessionID.string() + " groupID=" + idText(groupID) +
        " photos=" + std::to_string(changed) + " activeGroupID=" + idText(activeGroup) +
        " generation=" + std::to_string(generation));
  return changed;
}

void ShootingLifecycle::logGroupPicker(std::string_view photoID, const std::optional<UUID>& modelGroupID,
                                       const std::optional<UUID>& pickerGroupID,
                                       std::string_view displayName) {
  KelmoraLog::transfer().debug(
      "GROUP PICKER STATE",
      {logPublic("photoID", photoID), logPublic("modelGroupID", idText(modelGroupID)),
       logPublic("pickerGroupID", idText(pickerGroupID)), logPrivate("displayName", displayName)});
  // Two empty IDs count as equal, so the second line appears only when the model and the picker
  // differ. It omits the display name, which the first line passes as private.
  if (modelGroupID != pickerGroupID) {
    KelmoraLog::transfer().debug(
        "GROUP PICKER STATE MISMATCH",
        {logPublic("photoID", photoID), logPublic("modelGroupID", idText(modelGroupID)),
         logPublic("pickerGroupID", idText(pickerGroupID))});
  }
}

}  // namespace kelmora
