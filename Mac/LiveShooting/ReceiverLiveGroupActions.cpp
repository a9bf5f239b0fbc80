/*
 * Carries out group, attribute and preset changes on a live shooting, on the main queue. Most
 * actions take the opened session's ID from the status, write through the store or the
 * coordinator, and then read the session again, so that the workspace and the caller learn what
 * the store now holds rather than what was asked for. The status publication comes last, after the
 * workspace has been told. Values of the legacy-group attribute take the same path as a direct
 * group move. The two preset actions only read the session and write to the preset store.
 */
#include "Mac/LiveShooting/ReceiverLiveGroupActions.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "Mac/Foundation/KelmoraLog.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Presets/ShootingPresetStore.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Platform/Dispatch/DispatchPrecondition.hpp"
#include "Shared/Presets/ShootingPresetEngine.hpp"

namespace kelmora {

namespace {

// Copied from a set, the list is sorted and free of duplicates.
std::vector<std::string> asList(const std::set<std::string>& photoIDs) {
  return {photoIDs.begin(), photoIDs.end()};
}

}  // namespace

ReceiverLiveGroupActions::ReceiverLiveGroupActions(LiveShootingStore& store,
                                                   LiveShootingCoordinator& coordinator,
                                                   ReceiverLiveStatus& status, ShootingPresetStore& presets,
                                                   ReceiverLiveWorkspace* workspace)
    : store_(store), coordinator_(coordinator), status_(status), presets_(presets), workspace_(workspace) {}

std::optional<UUID> ReceiverLiveGroupActions::openedSessionID() const {
  // This check covers the actions that begin by asking for the opened session;
  // createAndActivateLiveGroup never comes here and so makes its own.
  dispatchPreconditionOnMain("ReceiverLiveGroupActions");
  return status_.openedLiveSessionID.value();
}

// Compares the session before and after the move. With A in group 1, B already in group 2 and
// group 2 as the target, `moving` is {A}; if the store then shows A in group 2, {A} is returned
// and B stays out of the undo step.
std::set<std::string> ReceiverLiveGroupActions::reassignOpenedLivePhotos(
    const std::set<std::string>& photoIDs, const std::optional<UUID>& groupID) {
  const std::optional<UUID> sessionID = openedSessionID();
  if (!sessionID) {
    return {};
  }
  // The photos not yet in the group are the ones the store can move.
  std::set<std::string> moving;
  // Must be read before the write: afterwards a photo that was already in the group looks the same
  // as one that has just moved.
  if (const std::optional<LiveShootingSession> before = store_.session(*sessionID)) {
    for (const LiveShootingPhoto& photo : before->photos) {
      if (photoIDs.contains(photo.photoID) && photo.groupID != groupID) moving.insert(photo.photoID);
    }
  }
  // A count of zero ends here, before the workspace or the status hears anything.
  if (store_.lifecycle().reassignPhotos(*sessionID, asList(photoIDs), groupID) == 0) {
    return {};
  }
  std::set<std::string> moved = assignedPhotoIDs(*sessionID, moving, groupID);
  if (workspace_) {
    workspace_->applyLiveGroupAssignment(photoIDs, groupID);
  }
  // Read anew because the copy taken before the move still has the old groups.
  if (const std::optional<LiveShootingSession> session = store_.session(*sessionID); session && workspace_) {
    workspace_->syncLiveAttributes(*session);
  }
  // The coordinator's change callback and the direct publication are one request.
  status_.publishLiveShootingStatus();
  return moved;
}

// Walks the session's own photos, so an ID the session does not have drops out of the result. A
// session the store cannot find gives an empty set.
std::set<std::string> ReceiverLiveGroupActions::assignedPhotoIDs(const UUID& sessionID,
                                                                 const std::set<std::string>& photoIDs,
                                                                 const std::optional<UUID>& groupID) const {
  std::set<std::string> assigned;
  if (const std::optional<LiveShootingSession> session = store_.session(sessionID)) {
    for (const LiveShootingPhoto& photo : session->photos) {
      if (photo.groupID == groupID && photoIDs.contains(photo.photoID)) {
        assigned.insert(photo.photoID);
      }
    }
  }
  return assigned;
}

bool ReceiverLiveGroupActions::createLiveGroupForAssignment(std::string_view name,
                                                            const std::set<std::string>& photoIDs) {
  const std::optional<UUID> sessionID = openedSessionID();
  if (!sessionID) {
    return false;
  }
  // The last argument leaves the new group inactive; createAndActivateLiveGroup passes true
  // instead.
  const std::optional<LiveShootingGroup> group = coordinator_.createGroup(*sessionID, name, false);
  if (!group) {
    return false;
  }
  // With no photos to move, making the group was the whole task, so this already counts as
  // success.
  if (photoIDs.empty()) {
    status_.publishLiveShootingStatus();
    return true;
  }
  // The count returned here is not used; the session read back below decides which photos arrived.
  store_.lifecycle().reassignPhotos(*sessionID, asList(photoIDs), group->groupID);
  const std::set<std::string> assigned = assignedPhotoIDs(*sessionID, photoIDs, group->groupID);
  if (!assigned.empty() && workspace_) {
    workspace_->applyLiveGroupAssignment(assigned, group->groupID);
  }
  status_.publishLiveShootingStatus();
  // If A and B were given and only A is found in the group, the workspace has been told of A alone
  // and the result is false.
  return assigned == photoIDs;
}

void ReceiverLiveGroupActions::createAndActivateLiveGroup(std::string_view name) {
  dispatchPreconditionOnMain("ReceiverLiveGroupActions::createAndActivateLiveGroup");
  // The store's active shooting is used, which need not be the one opened in the workspace.
  if (const std::optional<LiveShootingSession> active = store_.currentActive()) {
    coordinator_.createGroup(active->sessionID, name, true);
  }
}

// Looks the attribute up in the opened session first, because its role decides the path: the
// legacy group becomes a group move, everything else is written as an attribute value. A session
// without a catalog, or without this attribute, ends the call unchanged.
void ReceiverLiveGroupActions::assignOpenedAttribute(const std::set<std::string>& photoIDs,
                                                     const UUID& attributeID,
                                                     const std::optional<UUID>& valueID) {
  const std::optional<UUID> sessionID = openedSessionID();
  if (!sessionID) {
    return;
  }
  const std::optional<LiveShootingSession> session = store_.session(*sessionID);
  if (!session || !session->attributes) {
    return;
  }
  const auto attribute = std::find_if(
      session->attributes->begin(), session->attributes->end(),
      [&](const LiveShootingAttribute& candidate) { return candidate.attributeID == attributeID; });
  if (attribute == session->attributes->end()) {
    return;
  }

  if (attribute->role == LiveShootingAttributeRole::legacyGroup) {
    // Stays empty when no value is given, which takes the photos out of their groups.
    std::optional<UUID> groupID;
    if (valueID) {
      if (const LiveShootingAttributeValue* value = attribute->value(*valueID)) {
        groupID = value->legacyGroupID;
      }
    }
    // The group move tells the workspace and publishes the status itself, so nothing is left to do
    // here.
    reassignOpenedLivePhotos(photoIDs, groupID);
    return;
  }

  const std::expected<std::int64_t, LiveShootingAttributeError> changed =
      store_.attributes().assignAttribute(*sessionID, asList(photoIDs), attributeID, valueID);
  // Tests for the error, not for a count of zero; a successful call that changed nothing is caught
  // by the next check.
  if (!changed) {
    KelmoraLog::error(KelmoraLog::transfer(), "MAC LIVE ATTRIBUTES action=assign result=failed");
    return;
  }
  if (*changed == 0) {
    return;
  }
  const std::optional<LiveShootingSession> updated = store_.session(*sessionID);
  if (!updated) {
    status_.publishLiveShootingStatus();
    return;
  }
  if (workspace_) {
    std::map<std::string, LiveShootingPhotoAttributeMap> assignments;
    // Each given photo gets an entry, even when the session holds no attributes for it. After a
    // photo's last value is removed, its empty map is what tells the workspace so; skipping it
    // would leave that removal unreported.
    for (const std::string& photoID : photoIDs) {
      LiveShootingPhotoAttributeMap map;
      if (updated->photoAttributes) {
        if (const auto it = updated->photoAttributes->find(photoID); it != updated->photoAttributes->end()) {
          map = it->second;
        }
      }
      assignments.emplace(photoID, std::move(map));
    }
    workspace_->applyAttributeAssignments(assignments);
  }
  if (workspace_) {
    workspace_->syncLiveAttributes(*updated);
  }
  status_.publishLiveShootingStatus();
}

bool ReceiverLiveGroupActions::setActiveCaptureAttribute(const UUID& attributeID,
                                                         const std::optional<UUID>& valueID) {
  const std::optional<UUID> sessionID = openedSessionID();
  if (!sessionID) {
    return false;
  }
  // The status is published only when the coordinator reports a change, so a refused value causes
  // no publication from here.
  const bool changed = coordinator_.setActiveCaptureAttribute(*sessionID, attributeID, valueID);
  if (changed) {
    status_.publishLiveShootingStatus();
  }
  return changed;
}

// Writes nothing to the store itself: it passes on the session as stored, so the catalog edit must
// be saved before this is called.
void ReceiverLiveGroupActions::refreshOpenedAttributes() {
  const std::optional<UUID> sessionID = openedSessionID();
  if (!sessionID) {
    return;
  }
  const std::optional<LiveShootingSession> session = store_.session(*sessionID);
  if (!session) {
    return;
  }
  if (workspace_) {
    workspace_->syncLiveAttributes(*session);
  }
  coordinator_.publishAttributeCatalog(*sessionID);
  status_.publishLiveShootingStatus();
}

std::optional<ShootingPreset> ReceiverLiveGroupActions::saveOpenedShootingAsPreset(std::string_view name) {
  const std::optional<UUID> sessionID = openedSessionID();
  if (!sessionID) {
    return std::nullopt;
  }
  const std::optional<LiveShootingSession> session = store_.session(*sessionID);
  if (!session) {
    return std::nullopt;
  }
  // The ID is random on each call, so saving twice under one name hands over two presets with
  // different IDs. The new preset starts without a detail text.
  return presets_.upsert(ShootingPresetEngine::makePreset(*session, std::string(name), std::nullopt,
                                                          UUID::random(), Date::now()));
}

std::optional<ShootingPreset> ReceiverLiveGroupActions::updatePresetFromOpenedShooting(const UUID& presetID) {
  const std::optional<UUID> sessionID = openedSessionID();
  if (!sessionID) {
    return std::nullopt;
  }
  const std::optional<LiveShootingSession> session = store_.session(*sessionID);
  std::optional<ShootingPreset> existing = presets_.preset(presetID);
  if (!session || !existing) {
    return std::nullopt;
  }
  // Taken once, so the preset built below and the stored update time share the same moment.
  const Date now = Date::now();
  const ShootingPreset fresh =
      ShootingPresetEngine::makePreset(*session, existing->name, existing->detail, existing->presetID, now);
  // Only the catalog and the white balance are taken from the fresh preset. Storing the fresh one
  // whole would replace the creation date and anything else the existing preset carries.
  existing->attributes = fresh.attributes;
  existing->whiteBalance = fresh.whiteBalance;
  existing->updatedAt = now;
  return presets_.upsert(std::move(*existing));
}

}  // namespace kelmora
