// The user's folder choices: the default save folder, each device's own folders, and the library of
// folders phones may browse and send into.

#include <algorithm>
#include <set>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacPersistentDestinationStore.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/PairedDeviceTrustStore.hpp"
#include "Shared/Text/TextCollator.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

std::set<UUID> idSet(const std::vector<UUID>& ids) {
  return {ids.begin(), ids.end()};
}

// A device with no stored name and one whose stored name is empty are treated alike: both become
// "iPhone". The result goes into the panel's message and into the device's folder settings, so
// neither gets an empty name.
std::string pairedName(const PairedDeviceTrustStore& trust, const std::string& deviceID) {
  const auto& names = trust.pairedNames();
  const auto found = names.find(deviceID);
  return found == names.end() || found->second.empty() ? std::string("iPhone") : found->second;
}

}  // namespace

// An unset panel handler, a cancelled panel and an empty path all come back as nullopt. Callers
// therefore need one check, and after it may rely on the path not being empty.
std::optional<fs::path> MacReceiverService::runFolderPanel(const FolderPanelRequest& request) {
  if (!folderPanel) return std::nullopt;
  auto chosen = folderPanel(request);
  if (!chosen || chosen->empty()) return std::nullopt;
  return chosen;
}

void MacReceiverService::openFolder(const fs::path& folder) {
  if (openFolderInFileManager) return openFolderInFileManager(folder);
  openHistoryDestination(folder.string());
}

void MacReceiverService::bumpFolderAccessRevision() {
  folderAccessRevision.set(folderAccessRevision.value() + 1);
}

// ---- the default save folder and each device's own folders

void MacReceiverService::chooseSaveDirectory() {
  auto chosen =
      runFolderPanel({L::text("mac.picker.default"), folders_->saveDirectory(), false, std::nullopt});
  if (!chosen) return;
  // Taken also when it cannot be written now: files go to the fallback meanwhile, and the folders pane
  // and the phones say why.
  folders_->adoptSaveDirectory(*chosen);
  // The path is read back from the store instead of taken from the panel, so the published value
  // is the one the store holds after adopting the choice. The refreshes below also read the store,
  // which is why adoption comes first.
  saveDirectory.set(folders_->saveDirectory().string());
  publishDefaultFolder();
  rebuildPairedDeviceFolders();
  refreshTransferLocationRows();
  pushSaveDirectoryInfoIfConnected();
}

void MacReceiverService::choosePreferredDirectory(const std::string& deviceID) {
  chooseDeviceFolder(deviceID, true);
}
void MacReceiverService::chooseFallbackDirectory(const std::string& deviceID) {
  chooseDeviceFolder(deviceID, false);
}
void MacReceiverService::openPreferredDirectory(const std::string& deviceID) {
  openDeviceFolder(deviceID, true);
}
void MacReceiverService::openFallbackDirectory(const std::string& deviceID) {
  openDeviceFolder(deviceID, false);
}

void MacReceiverService::chooseDeviceFolder(const std::string& deviceID, bool preferred) {
  if (deviceID.empty()) return;
  const std::string name = pairedName(*trustStore_, deviceID);
  // The settings are ensured before the panel opens because its starting folder comes from them. A
  // cancelled panel therefore changes no folder choice, but the device's entry has been ensured
  // all the same.
  const DeviceFolderSettings settings = folders_->ensureDeviceFolders(deviceID, name);
  FolderPanelRequest request;
  request.message =
      L::format(preferred ? "mac.picker.target" : "mac.picker.fallback", {CatalogArgument(name)});
  request.startingFolder = fs::path(preferred ? settings.preferredPath : settings.fallbackPath);
  // Only the fallback picker lets the user create a folder; the one for the preferred folder
  // offers existing ones.
  request.canCreateFolders = !preferred;
  auto chosen = runFolderPanel(request);
  if (!chosen) return;
  folders_->adoptDeviceFolder(deviceID, name, preferred, *chosen);
  rebuildPairedDeviceFolders();
  // Its sessions take the new folder for their next file; a file being received keeps its own.
  for (const auto& session : sessionsSnapshot()) {
    // A session that has no device ID yet never equals the given one, so it is passed over.
    if (session->deviceID() == deviceID) applyResolvedFolder(session);
  }
  pushSaveDirectoryInfoIfConnected(deviceID);
  publishDefaultFolder();
}

void MacReceiverService::openDeviceFolder(const std::string& deviceID, bool preferred) {
  if (deviceID.empty()) return;
  openFolder(folders_->deviceFolderToShow(deviceID, preferred));
}

// ---- the library

void MacReceiverService::refreshTransferLocationRows() {
  // Access is refreshed before the rows are built, so that they describe the current grants.
  transferLocations_->refreshGrantedAccess();
  std::vector<TransferLocationRow> rows;
  // The callback fills the local vector by reference and the vector is moved out right afterwards,
  // so this relies on the callback having run by the time the call returns.
  folders_->withDefaultAccess(
      [&](SecurityScopedFolderAccess& primary) { rows = transferLocations_->rows(primary); });
  transferLocationRows.set(std::move(rows));
  // Locations that could not be read are still someone's: their permissions stay until they can be.
  if (transferLocations_->loadedCompletely()) {
    locationPermissions_->pruneUnknownLocations(idSet(transferLocations_->allLocationIDs()));
  }
}

// Returns nullopt only when no folder was chosen. A refused folder still gives a result, of kind
// rejected with a message, and the alert is shown as well if a handler is set.
std::optional<AddTransferLocationResult> MacReceiverService::addTransferLocation() {
  auto chosen = runFolderPanel({L::text("mac.picker.transfer_location"), std::nullopt, true, std::nullopt});
  if (!chosen) return std::nullopt;
  AddTransferLocationResult result;
  folders_->withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
    result = transferLocations_->addGranted(*chosen, primary);
  });
  refreshTransferLocationRows();
  if (result.kind == AddTransferLocationResult::Kind::rejected && folderRejectedAlert) {
    folderRejectedAlert(L::text("mac.settings.transfer_locations_add"), result.message);
  }
  return result;
}

std::optional<AddTransferLocationResult> MacReceiverService::renewTransferLocationAccess(const UUID& id) {
  // The primary location is not renewed here. It follows the default save folder, whose access is
  // lent to the library through withDefaultAccess.
  if (id == transferLocations_->primaryID()) return std::nullopt;
  const auto& rows = transferLocationRows.value();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == id; });
  if (row == rows.end()) return std::nullopt;
  FolderPanelRequest request;
  request.message = L::format("mac.picker.renew", {CatalogArgument(row->displayName)});
  // The panel opens one level up, so that the folder itself can be picked: for
  // /Volumes/Work/Shoots it starts in /Volumes/Work. The row points into the published list, which
  // the refresh below replaces, so everything needed from it is read before that.
  request.startingFolder = fs::path(row->pathCaption).parent_path();
  auto chosen = runFolderPanel(request);
  if (!chosen) return std::nullopt;
  const AddTransferLocationResult result = transferLocations_->reauthorize(id, *chosen);
  refreshTransferLocationRows();
  bumpFolderAccessRevision();
  if (result.kind == AddTransferLocationResult::Kind::rejected && folderRejectedAlert) {
    folderRejectedAlert(L::text("mac.settings.transfer_locations_add"), result.message);
  }
  return result;
}

void MacReceiverService::shareFolder(const UUID& locationID, const std::string& deviceID) {
  const auto known = idSet(transferLocations_->allLocationIDs());
  // setAllowedIDs is given the complete set, so the present permissions are read first and the new
  // ID is added to them. A device allowed {A} that is given B is saved with {A, B}; saving B alone
  // would drop A.
  auto allowed = locationPermissions_->allowedIDs(deviceID);
  allowed.insert(locationID);
  locationPermissions_->setAllowedIDs(allowed, deviceID, known);
  bumpFolderAccessRevision();
}

// Adds a chosen folder to the library and allows it for one device. An empty device ID or a
// cancelled panel returns the default outcome untouched, so callers must be able to tell that from
// the kinds set below.
FolderShareOutcome MacReceiverService::shareNewFolder(const std::string& deviceID) {
  FolderShareOutcome outcome;
  if (deviceID.empty()) return outcome;
  FolderPanelRequest request;
  request.message = L::format("mac.picker.share_for", {CatalogArgument(displayName(deviceID))});
  request.canCreateFolders = true;
  request.prompt = L::text("mac.picker.share_prompt");
  auto chosen = runFolderPanel(request);
  if (!chosen) return outcome;
  // Taken before the folder is added. Read afterwards, the list would already hold a new folder's
  // ID, and addedToLibrary could not tell a new folder from one that was there before.
  const auto before = idSet(transferLocations_->allLocationIDs());
  AddTransferLocationResult result;
  folders_->withDefaultAccess([&](SecurityScopedFolderAccess& primary) {
    result = transferLocations_->addGranted(*chosen, primary);
  });
  refreshTransferLocationRows();
  if (result.kind == AddTransferLocationResult::Kind::rejected) {
    outcome.kind = FolderShareOutcome::Kind::rejected;
    outcome.message = result.message;
    return outcome;
  }
  outcome.locationID = result.id;
  outcome.name = chosen->filename().string();
  // The rows were refreshed above, so a newly added folder can be found here. Its row's display
  // name wins over the last part of the path, which stays as the name if no row matches.
  for (const auto& row : transferLocationRows.value()) {
    if (row.id == result.id) outcome.name = row.displayName;
  }
  // Must be asked before shareFolder, which would make the answer true each time. An already
  // shared folder returns here without a new revision.
  if (locationPermissions_->allowedIDs(deviceID).contains(result.id)) {
    outcome.kind = FolderShareOutcome::Kind::alreadyShared;
    return outcome;
  }
  shareFolder(result.id, deviceID);
  outcome.kind = FolderShareOutcome::Kind::shared;
  outcome.addedToLibrary = !before.contains(result.id);
  return outcome;
}

// Takes the folder from this device only. It stays in the library, and other devices keep their
// permission.
void MacReceiverService::unshareFolder(const UUID& locationID, const std::string& deviceID) {
  locationPermissions_->revoke(locationID, deviceID);
  bumpFolderAccessRevision();
}

void MacReceiverService::removeTransferLocation(const UUID& id) {
  // The primary location cannot be removed from the library, so a request for it is ignored. For
  // another ID, the location, its persistent destination and each device's permission go together,
  // before the revision and the rows tell observers.
  if (id == transferLocations_->primaryID()) return;
  transferLocations_->removeGranted(id);
  persistentDestinations_->remove(id);
  locationPermissions_->removeLocationFromAllDevices(id);
  bumpFolderAccessRevision();
  refreshTransferLocationRows();
}

void MacReceiverService::openTransferLocationInFinder(const UUID& id) {
  std::optional<TransferLocationRoot> root;
  folders_->withDefaultAccess(
      [&](SecurityScopedFolderAccess& primary) { root = transferLocations_->resolvedRoot(id, primary); });
  // A location that cannot be resolved leaves root empty, and then nothing is opened.
  if (root) openFolder(root->url);
}

// Filters the published rows and keeps their order. An allowed ID without a published row is left
// out, so the result depends on refreshTransferLocationRows having run since the last library
// change.
std::vector<TransferLocationRow> MacReceiverService::allowedTransferLocationRows(
    const std::string& deviceID) const {
  std::vector<TransferLocationRow> out;
  if (deviceID.empty()) return out;
  const auto allowed = locationPermissions_->allowedIDs(deviceID);
  for (const auto& row : transferLocationRows.value()) {
    if (allowed.contains(row.id)) out.push_back(row);
  }
  return out;
}

std::vector<std::string> MacReceiverService::deviceNamesSharing(const UUID& locationID) const {
  std::vector<std::string> names;
  for (const auto& deviceID : locationPermissions_->deviceIDs(locationID))
    names.push_back(displayName(deviceID));
  // With no name or just one there is nothing to sort, and the collator need not be made.
  if (names.size() < 2) return names;
  // A collator costs far more to make than to use, and the folder list asks once per row.
  thread_local const TextCollator collator({}, {CollationStrength::accents, true});
  // The sort is stable, so names the collator holds equal keep the order in which the permission
  // store listed their devices.
  std::stable_sort(names.begin(), names.end(),
                   [&](const std::string& a, const std::string& b) { return collator.less(a, b); });
  return names;
}

}  // namespace kelmora
