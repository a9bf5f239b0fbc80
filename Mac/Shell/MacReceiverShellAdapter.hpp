#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/ShellReceiver.hpp"
#include "Platform/Observation/Subscription.hpp"

namespace kelmora {

// The shell's view of the real receiver: reads and operations of `ShellReceiver` served by one
// `MacReceiverService`, which the adapter builds and owns. Link, pairing and device members are the
// service's; the live-shooting members answer "none" (no live shooting is connected to the shell yet)
// and the workspace is a stand-in. `changes` is sent after any published value of the service changed.
// Main queue only. Building it does not start the listener; destroying it stops the listener and drops
// every session.
class MacReceiverShellAdapter final : public ShellReceiver {
 public:
  // `options.onPresentReceiveDevice` is taken over by the adapter (the window's callback replaces it).
  explicit MacReceiverShellAdapter(MacReceiverService::Options options);
  ~MacReceiverShellAdapter() override;
  MacReceiverShellAdapter(const MacReceiverShellAdapter&) = delete;
  MacReceiverShellAdapter& operator=(const MacReceiverShellAdapter&) = delete;

  MacReceiverService& service() { return *service_; }

  const Signal<>& changes() const override { return changes_; }
  std::optional<std::string> pairingSAS() const override;
  void setPairingHelpOpenedByUser(bool opened) override;
  void rejectPendingPairing() override;
  bool isListening() const override;
  bool autoStart() const override;
  void start() override;
  std::vector<ShellConnectedPeer> connectedPeers() const override;
  std::vector<ShellPairedDevice> pairedDeviceFolders() const override;
  std::optional<std::string> pendingFolderAccessDeviceID() const override;
  void clearPendingFolderAccessDeviceID() override;
  std::vector<ShellShootingSummary> liveHistory() const override { return {}; }
  std::optional<ShellLiveStatus> liveShootingStatus() const override { return std::nullopt; }
  std::optional<ShellLiveStatus> openedLiveStatus() const override { return std::nullopt; }
  std::optional<UUID> openedLiveSessionID() const override { return std::nullopt; }
  LiveShootingFocus liveFocus() const override { return {}; }
  // No shooting can be opened yet: always false.
  bool openLiveShootingHistory(const UUID& sessionID) override;
  void closeOpenedShooting() override {}
  // No library is open yet: the name is not applied.
  void renameActiveLibrary(const std::string& name) override;
  std::optional<std::filesystem::path> activeLibraryRoot() const override { return std::nullopt; }
  void setOnPresentShootingWorkspace(std::function<void()> callback) override;
  void setOnPresentReceiveDevice(std::function<void(const std::string& deviceID)> callback) override;
  void setOnConsoleSessionChanged(std::function<void(bool active)> callback) override;
  ShellShootingWorkspace& imageCaptureShooting() override { return workspace_; }

 private:
  using DeviceCallback = std::function<void(const std::string&)>;

  // Shared with the service's option callback, which may outlive a replaced value.
  std::shared_ptr<DeviceCallback> presentReceiveDevice_ = std::make_shared<DeviceCallback>();
  std::function<void()> presentShootingWorkspace_;
  std::shared_ptr<MacReceiverService> service_;
  PlaceholderShootingWorkspace workspace_;
  Signal<> changes_;
  Subscription serviceChanges_;
};

}  // namespace kelmora
