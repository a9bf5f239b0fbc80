#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Mac/LiveShooting/ReceiverLiveWorkspace.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Presets/ShootingPreset.hpp"

namespace kelmora {

class LiveShootingStore;
class LiveShootingCoordinator;
class ReceiverLiveStatus;
class ShootingPresetStore;

// The receiver's group, attribute and preset actions on the shooting opened in the workspace (only
// createAndActivateLiveGroup works on the active shooting). Each changes the shooting through the store
// or the coordinator, brings the workspace in line and asks the status for a publication, which also
// pushes the new state to the phones. Without an opened shooting they do nothing (false, none).
//
// Main queue only. Holds references: the store, coordinator, status, preset store and workspace outlive
// it.
class ReceiverLiveGroupActions {
 public:
  ReceiverLiveGroupActions(LiveShootingStore& store, LiveShootingCoordinator& coordinator,
                           ReceiverLiveStatus& status, ShootingPresetStore& presets,
                           ReceiverLiveWorkspace* workspace);

  // Moves the photos to the group (none: out of their groups) and returns the ones that moved, so that
  // an undo step covers exactly those. Nothing happens when no photo changed, also for a group the
  // shooting does not have.
  std::set<std::string> reassignOpenedLivePhotos(const std::set<std::string>& photoIDs,
                                                 const std::optional<UUID>& groupID);
  // A new, inactive group with the photos in it; true when every given photo is now in it. The group
  // stays when false is returned, unless it could not be made at all.
  bool createLiveGroupForAssignment(std::string_view name, const std::set<std::string>& photoIDs);
  // A new group made active in the live shooting; nothing without one.
  void createAndActivateLiveGroup(std::string_view name);
  // Gives the photos a value of the attribute (none removes it). A value of the legacy-group attribute
  // stands for its group and moves the photos there. A refusal of the store is logged and changes
  // nothing else.
  void assignOpenedAttribute(const std::set<std::string>& photoIDs, const UUID& attributeID,
                             const std::optional<UUID>& valueID);
  // The Mac's capture value for the next photos of the opened shooting; true when the coordinator took it.
  bool setActiveCaptureAttribute(const UUID& attributeID, const std::optional<UUID>& valueID);
  // After the catalog was edited: the workspace, the phones' catalog and the status.
  void refreshOpenedAttributes();
  // A new preset of the opened shooting's catalog; the stored preset, or none.
  std::optional<ShootingPreset> saveOpenedShootingAsPreset(std::string_view name);
  // The preset's catalog and white balance from the opened shooting; its identity, name, detail and
  // creation date stay. None for an unknown preset.
  std::optional<ShootingPreset> updatePresetFromOpenedShooting(const UUID& presetID);

  // The given photos that now have exactly that group (two absent groups are equal).
  std::set<std::string> assignedPhotoIDs(const UUID& sessionID, const std::set<std::string>& photoIDs,
                                         const std::optional<UUID>& groupID) const;

 private:
  std::optional<UUID> openedSessionID() const;

  LiveShootingStore& store_;
  LiveShootingCoordinator& coordinator_;
  ReceiverLiveStatus& status_;
  ShootingPresetStore& presets_;
  ReceiverLiveWorkspace* workspace_;  // none: no workspace is told
};

}  // namespace kelmora
