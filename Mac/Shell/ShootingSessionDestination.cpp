/*
 * Turns a destination identifier and a device identifier into a folder held for writing, or into a
 * reason why there is none. hold does the work: it checks the identifiers, asks the receiver what
 * the device is allowed, and acquires the folder while the default folder is accessible. resolve
 * wraps it for callers that may have no receiver and want one flat result in place of an expected
 * value. Whoever receives a folder also receives the function that gives it up.
 */
#include "Mac/Shell/ShootingSessionDestination.hpp"

#include "Mac/Folders/HeldWriteURL.hpp"
#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacFolderBrowseReason.hpp"
#include "Mac/Folders/MacFolderBrowseService.hpp"
#include "Mac/Folders/MacPersistentDestinationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora::ShootingSessionDestination {

namespace {
constexpr const char* kNoDestination = "noDestination";
}  // namespace

std::expected<ShootingHeldDestination, std::string> hold(MacReceiverService& service,
                                                         const std::shared_ptr<Defaults>& defaults,
                                                         const std::string& destinationID,
                                                         const std::string& deviceID) {
  const auto id = UUID::parse(destinationID);
  // Both identifiers are checked before any store is opened. An empty device identifier is refused
  // here and never reaches the permission lookup.
  if (!id || deviceID.empty()) return std::unexpected(std::string(kNoDestination));
  MacPersistentDestinationStore destinations(defaults);
  MacFolderBrowseService browse(service.transferLocations(), destinations);
  const auto allowed = service.locationPermissions().allowedIDs(deviceID);
  // Two layers of outcome: the outer optional stays empty if the callback below is never run, and
  // the inner result holds either the folder or a failure. An empty outer layer is reported as
  // destinationInvalid.
  std::optional<MacFolderBrowseService::Result> result;
  service.saveFolders().withDefaultAccess(
      [&](SecurityScopedFolderAccess& primary) { result = browse.acquireWriteURL(*id, primary, allowed); });
  if (!result || !*result) {
    // The log names why, in the words a phone's refusal uses.
    return std::unexpected(
        std::string(reasonCode(result ? result->error() : MacFolderFailure::destinationInvalid)));
  }
  // Moved into shared ownership so that the release function can be copied, as resolve does. Every
  // copy refers to the same held folder, which stays in existence as long as one copy does, even
  // if release is never called.
  auto held = std::make_shared<HeldWriteURL>(std::move(**result));
  return ShootingHeldDestination{held->url(), [held] { held->release(); }};
}

ShootingDestinationResolution resolve(MacReceiverService* service, const std::shared_ptr<Defaults>& defaults,
                                      const std::string& destinationID, const std::string& deviceID) {
  ShootingDestinationResolution resolution;
  if (service == nullptr) {
    resolution.reason = kNoDestination;
    return resolution;
  }
  auto held = hold(*service, defaults, destinationID, deviceID);
  if (!held) {
    resolution.reason = held.error();
    return resolution;
  }
  // On success both path fields get the same root path and the reason is left untouched; on the
  // failing paths above only the reason is set.
  resolution.folder = held->rootPath;
  resolution.rootPath = held->rootPath;
  resolution.release = held->release;
  return resolution;
}

}  // namespace kelmora::ShootingSessionDestination
