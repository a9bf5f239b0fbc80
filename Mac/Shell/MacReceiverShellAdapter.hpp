#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mac/LiveShooting/ReceiverLiveSide.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/ShellReceiver.hpp"
#include "Mac/Shell/ShootingOverviewShellAdapter.hpp"
#include "Mac/Shell/ShootingWorkspaceShellAdapter.hpp"
#include "Mac/Shell/ShootingsOverviewReceiver.hpp"
#include "Mac/Store/UnsavedShootings.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

class CameraTransferService;
class ImageCaptureBackgroundShootingService;
class ImageConvertFinderRevealing;
class ShootingWorkspaceAssembly;

// The shell's view of the real receiver: reads and operations of `ShellReceiver` served by one
// `MacReceiverService` and its live side (`ReceiverLiveSide`: coordinator, catalog, live status and
// actions), which the adapter builds and owns, so phones can join shootings and send live photos. It
// also owns the one shooting workspace model, which serves the live side's workspace hooks and live
// originals and stands behind `imageCaptureShooting` and the overview. The overview's file deletion
// steps go to a replaceable object that refuses every deletion until one is installed
// (`overviewWorkspace().setFileDeletion`). `changes` is sent after any published value of the service
// or the live status changed.
// Main queue only. Building it does not start the listener; destroying it stops the listener and drops
// every session.
class MacReceiverShellAdapter final : public ShellReceiver, public ShootingsOverviewReceiver {
 public:
  // `options.onPresentReceiveDevice` is taken over by the adapter (the window's callback replaces it).
  // The live side is built from `live` (by default over the user's shooting store and libraries); its
  // camera hooks are the receiver's, its workspace hooks default to the stand-in workspace and its
  // reveal to the file manager.
  explicit MacReceiverShellAdapter(MacReceiverService::Options options,
                                   ReceiverLiveSide::Environment live = {});
  ~MacReceiverShellAdapter() override;
  MacReceiverShellAdapter(const MacReceiverShellAdapter&) = delete;
  MacReceiverShellAdapter& operator=(const MacReceiverShellAdapter&) = delete;

  MacReceiverService& service() { return *service_; }
  ReceiverLiveSide& live() { return *live_; }
  // The one workspace model of the process.
  const std::shared_ptr<ImageCaptureBackgroundShootingService>& workspaceModel() const { return model_; }
  ShootingOverviewShellAdapter& overviewWorkspace() { return *overviewWorkspace_; }

  const Signal<>& changes() const override { return changes_; }
  std::optional<std::string> pairingSAS() const override;
  std::optional<std::string> pairingPeerHint() const override;
  MacReceiverService* receiverService() override { return service_.get(); }
  void setPairingHelpOpenedByUser(bool opened) override;
  void rejectPendingPairing() override;
  void allowPendingPairing(const std::string& shownCode) override;
  bool pairingPending() const override;
  bool pairingAllowed() const override;
  std::optional<std::string> pairingNotice() const override;
  bool isListening() const override;
  bool autoStart() const override;
  void start() override;
  std::optional<ShellDiscoveryUnavailable> discoveryUnavailable() const override;
  std::vector<ShellConnectedPeer> connectedPeers() const override;
  std::vector<ShellPairedDevice> pairedDeviceFolders() const override;
  std::optional<std::string> pendingFolderAccessDeviceID() const override;
  void clearPendingFolderAccessDeviceID() override;
  std::vector<ShellShootingSummary> liveHistory() const override;
  std::optional<ShellLiveStatus> liveShootingStatus() const override;
  std::optional<ShellLiveStatus> openedLiveStatus() const override;
  std::optional<UUID> openedLiveSessionID() const override;
  LiveShootingFocus liveFocus() const override;
  bool openLiveShootingHistory(const UUID& sessionID) override;
  void closeOpenedShooting() override;
  void renameActiveLibrary(const std::string& name) override;
  std::optional<std::filesystem::path> activeLibraryRoot() const override;
  std::optional<std::string> shootingManageNotice() const override;
  void clearShootingManageNotice() override;
  // The library refusal becomes the manage notice.
  void presentLibraryError(ShootingLibraryCatalogError error) override;
  std::filesystem::path shootingStoreRoot() const override;
  LiveStorageNotice liveStorageNotice() const override;
  void clearLiveStorageNotice() override;
  // The store's unsaved shootings as its model last published them.
  std::vector<ShellUnsavedShooting> unsavedShootings() const override;
  std::vector<ShellRunningWork> runningWork() const override;
  void endRunningWork() override;
  void setNavigation(ShellReceiverNavigation* navigation) override;
  void dropNavigation(const ShellReceiverNavigation* navigation) override;
  void setOnConsoleSessionChanged(std::function<void(bool active)> callback) override;
  ShellShootingWorkspace& imageCaptureShooting() override { return *workspace_; }
  ShootingWorkspaceAssembly* workspaceAssembly() override { return assembly_.get(); }
  ReceiverLiveSide* liveSide() override { return live_.get(); }
  // Over the session index, the live side and the workspace model, revealing in the file manager.
  std::unique_ptr<ShootingsOverviewModel> makeShootingsOverview(ShootingsOverviewModel::Host& host) override;

 private:
  // The window's navigation, shared (weakly) with the service's option callback and the live side's,
  // which may outlive the adapter.
  std::shared_ptr<ShellReceiverNavigation*> navigation_ = std::make_shared<ShellReceiverNavigation*>(nullptr);
  // Before the live side, whose default workspace hooks reach it. The assembly owns the model and its
  // components; model_ is its model.
  std::unique_ptr<ShootingWorkspaceAssembly> assembly_;
  std::shared_ptr<ImageCaptureBackgroundShootingService> model_;
  // The camera transfer this adapter made (none when the caller gave its own hooks).
  std::shared_ptr<CameraTransferService> cameraTransfer_;
  std::unique_ptr<ShootingWorkspaceShellAdapter> workspace_;
  std::unique_ptr<ShootingOverviewShellAdapter> overviewWorkspace_;
  std::unique_ptr<ImageConvertFinderRevealing> fileManager_;
  std::shared_ptr<ReceiverLiveSide> live_;
  std::shared_ptr<MacReceiverService> service_;
  Signal<> changes_;
  Subscription serviceChanges_;
  Subscription liveChanges_;
  Subscription noticeChanges_;
  std::shared_ptr<UnsavedShootingsModel> unsaved_;  // held, so it outlives the subscription
  Subscription unsavedChanges_;
  // Looks once, off the main queue, for originals no photo names (a commit stopped before its record, of
  // a kind the store cannot record on its own) and names them to the user. Drained by the destructor.
  void noteUnnamedOriginals();
  std::unique_ptr<DispatchQueue> startupScan_;
};

}  // namespace kelmora
