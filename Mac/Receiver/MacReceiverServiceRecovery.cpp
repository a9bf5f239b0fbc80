// Folder recovery: disks and shares that come and go, and the phones told where their files go now.

#include "Mac/Folders/ReceiverSaveFolders.hpp"
#include "Mac/Link/KelmoraConnectionJson.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/LoginSession/SystemWakeMonitor.hpp"
#include "Platform/Volumes/MountWatcher.hpp"

namespace kelmora {

void MacReceiverService::startVolumeMonitoring() {
  if (!options_.watchVolumes) return;
  std::weak_ptr<MacReceiverService> weak = weak_from_this();
  volumeWatcher_ = MountWatcher::start([weak] {
    if (auto self = weak.lock()) self->retryScopedFolders();
  });
  // A disk unplugged while the computer slept may be back at wake without a mount change being seen.
  wakeMonitor_ = SystemWakeMonitor::make(callbacksOn(DispatchQueue::main()), [weak] {
    if (auto self = weak.lock()) self->handleSystemWake();
  });
  for (const auto delay : folderRetryDelays) {
    DispatchQueue::main().asyncAfter(delay, [weak] {
      if (auto self = weak.lock()) self->retryScopedFolders();
    });
  }
}

void MacReceiverService::handleSystemWake() {
  retryScopedFolders();
  if (sessionAllowsAdvertising_ && autoStart.value() && !isListening.value()) start();
}

void MacReceiverService::retryScopedFolders() {
  folders_->refreshAll();
  publishDefaultFolder();
  rebuildPairedDeviceFolders();
  refreshTransferLocationRows();
  pushSaveDirectoryInfoIfConnected();
}

void MacReceiverService::pushSaveDirectoryInfoIfConnected(const std::optional<std::string>& deviceID) {
  for (const auto& session : sessionsSnapshot()) {
    const auto sessionDevice = session->authenticatedDeviceID();
    if (deviceID && sessionDevice != deviceID) continue;
    if (!session->authorized() || !sessionDevice) continue;
    sendJSON(*session->relay, MessageType::saveDirectoryInfo, folders_->saveDirectoryInfo(*sessionDevice));
  }
}

}  // namespace kelmora
