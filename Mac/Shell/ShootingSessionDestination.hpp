#pragma once

#include <expected>
#include <memory>
#include <string>

#include "Mac/CameraTransfer/CameraTransferService.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemovalHost.hpp"

namespace kelmora {

class Defaults;
class MacReceiverService;

// The destination folder of a save-to-folder session, held as the receiver holds it for writing: the
// destination must still be one of the device's allowed locations and lie inside its root. The
// destinations are read anew each time, so one made since start-up is found. Any thread (the stores
// take their own locks).
namespace ShootingSessionDestination {

// The held folder, or why there is none: "noDestination" when the identifier is no UUID or no device
// names it, else the reason code of the folder failure ("destinationInvalid", "folderGone", ...).
std::expected<ShootingHeldDestination, std::string> hold(MacReceiverService& service,
                                                         const std::shared_ptr<Defaults>& defaults,
                                                         const std::string& destinationID,
                                                         const std::string& deviceID);

// The same for the camera transfer; a receiver that is gone (null) gives "noDestination".
ShootingDestinationResolution resolve(MacReceiverService* service, const std::shared_ptr<Defaults>& defaults,
                                      const std::string& destinationID, const std::string& deviceID);

}  // namespace ShootingSessionDestination

}  // namespace kelmora
