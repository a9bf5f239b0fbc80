#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/LivePanel/LiveShootingMacStatus.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Transfer/LibraryShootTransferChoices.hpp"

namespace kelmora {

class MacReceiverService;
class ShootingSessionIndex;
class ShootingWorkspaceAssembly;

// The values the main window hands the shooting workspace view each time it builds it: the one workspace
// (model and components), the receiver, the opened live shooting and the callbacks that turn the view's
// requests into receiver operations. A callback is empty where the opened shooting does not offer it
// (no live shooting opened; the opened one not capturing). Each callback captures the receiver as it was
// when the value was built. Main queue only.
struct ShootingLiveViewInputs {
  ShootingWorkspaceAssembly* workspace = nullptr;
  MacReceiverService* receiver = nullptr;
  std::optional<UUID> openedLiveSessionID;
  std::optional<LiveShootingMacStatus> openedLiveStatus;
  bool captureGroupActive = false;

  bool interactive = true;
  bool showsHeader = true;
  std::vector<LiveShootingMacGroup> liveGroups;
  // Answers the photos that moved (an undo step covers exactly those).
  std::function<std::set<std::string>(const std::set<std::string>& photoIDs, std::optional<UUID> groupID)>
      onAssignLiveGroup;
  // False when the group was not created or did not receive every photo.
  std::function<bool(const std::string& name, const std::set<std::string>& photoIDs)> onCreateLiveGroup;
  std::function<void(const std::string& name)> onCreateCaptureGroup;
  std::function<void(const std::set<std::string>& photoIDs, const UUID& attributeID,
                     std::optional<UUID> valueID)>
      onAssignAttribute;
  std::function<void()> onAttributesChanged;
  std::function<std::vector<LibraryShootTransferChoice>(const UUID& sourceSessionID)> transferDestinations;
  std::function<void(const UUID& destinationID, const std::set<std::string>& photoIDs)> onTransferToShooting;
  std::function<void(const std::string& name, const Date& date, const std::set<std::string>& photoIDs)>
      onCreateTransferShooting;
  std::function<void()> onManageDestination;
  ShootingSessionIndex* sessionIndex = nullptr;

  // Same workspace and receiver, same opened shooting and status, same capture state; the callbacks
  // take no part, so a new onManageDestination alone does not rebuild the view.
  bool operator==(const ShootingLiveViewInputs& other) const {
    return workspace == other.workspace && receiver == other.receiver &&
           openedLiveSessionID == other.openedLiveSessionID && openedLiveStatus == other.openedLiveStatus &&
           captureGroupActive == other.captureGroupActive;
  }
};

}  // namespace kelmora
